// Fuzz target: any bytes as a sequence of inputs to the machine-event step (link changes,
// statuses polled and received, transfers), checking its invariants after every step. With
// AddressSanitizer and UBSan an overflow in the counting is caught too.

#include <cstdio>
#include <cstdlib>

#include "fuzz/Machine_Step_Check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace talvo;
    fuzzing::Byte_Source in({data, size});
    Machine_Model model;
    Machine_Input last;
    last.Time = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    while (!in.Empty()) {
        const Machine_Input input = fuzzing::Next_Input(in, last);
        Machine_Step_Result result = Machine_Step(model, input);
        if (const QString broken = fuzzing::Broken_Invariant(model, input, result); !broken.isEmpty()) {
            std::fprintf(stderr, "%s\n", broken.toUtf8().constData());
            std::abort();
        }
        model = std::move(result.Next);
        last = input;
    }
    return 0;
}
