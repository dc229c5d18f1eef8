/*
 * Holds the fixed operator texts for file transfers, one set chosen by result code and one for a
 * send that comes too early, with their line breaks included.
 */
#include "monitor/Transfer_State.h"

namespace talvo {

QString Transfer_Error_Message(int32_t code) {
    switch (code) {
    case 1:
        return QStringLiteral("ERROR: No responce from TALVO");
    case 2:
        return QStringLiteral("No USB Flash drive connected\nto TALVO");
    case 3:
        return QStringLiteral("An error occurred while\ntransfering file");
    case 4:
        return QStringLiteral("File transfer canceled by\nuser on TALVO");
    case 5:
        return QStringLiteral("Unable to write file to USB");
    default:
        // A null QString, so isEmpty() tells a caller that a code such as 0 has no message.
        return {};
    }
}

QString Previous_Transfer_Ending_Message() {
    return QStringLiteral("The previous file transfer is still ending.\nPlease try again shortly.");
}

} // namespace talvo
