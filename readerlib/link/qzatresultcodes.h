#ifndef QZATRESULTCODES_H
#define QZATRESULTCODES_H

// Result of every reader operation: the connection's codes 0 to 3, which reader objects pass
// through unchanged, and the reader objects' own from 4 on.
enum QzatResultCode {
    RESULT_OK = 0,
    // The send queue refused the frame, the reader answered with a failure status or a
    // malformed reply, or the arguments were invalid.
    RESULT_NOK = 1,
    // The device has been closed or removed; nothing was sent.
    RESULT_DEVICE_CLOSED = 2,
    // No reply, or no announced operation result, within the timeout.
    RESULT_NO_RESPONSE = 3
};

enum QzatReaderResultCode {
    // The reader class does not support the operation; counts as success for the state.
    RESULT_NOT_SUPPORTED = 4,
    // A tag operation answered with the failure status bytes 0xA0 to 0xA4.
    RESULT_TAG_ERROR_A0 = 5,
    RESULT_TAG_ERROR_A1 = 6,
    RESULT_TAG_ERROR_A2 = 7,
    RESULT_TAG_ERROR_A3 = 8,
    RESULT_TAG_ERROR_A4 = 9
};

// The reader's own state, as reported by its state interrupt and by Get Current State.
enum QzatHandlerState {
    HANDLER_STATE_IDLE = 0, // reader byte 0x00
    HANDLER_STATE_SCANNING = 1, // reader byte 0x10
    HANDLER_STATE_OFFLINE = 2 // reader byte 0x01
};

#endif // QZATRESULTCODES_H
