// TALVO Link: a desktop companion for a TALVO CNC controller on the local network.

#include <cstdio>

#include <QApplication>

#include "ui/Display_Check.h"
#include "ui/Program.h"

int main(int argc, char** argv) {
    // Say so plainly instead of letting the toolkit abort with its own message.
    if (const QString problem = talvo::Display_Problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("talvo-link"));
    QApplication::setApplicationVersion(talvo::Product_Version());
    int result = 0;
    {
        talvo::Program program;
        program.Start();
        result = QApplication::exec();
    }
    return result;
}
