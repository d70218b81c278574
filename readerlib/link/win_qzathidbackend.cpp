/*
 * Talks to a HID device through overlapped Windows file calls whose entry points are looked up at
 * run time. A successful open comes first; without it the other operations answer false or
 * DeviceGone. Each read or write starts one transfer with its own event and, when that does not
 * finish at once, blocks in waitForTransfer until it completes, fails, times out or, for reads, is
 * cancelled. Cancelling only sets a flag, which the read polls while it waits.
 */
#include "win_qzathidbackend.h"

#include <QElapsedTimer>
#include <QLibrary>
#include <QVector>

#include <type_traits>

// Only the few calls, types and constants the HID transport needs, declared from the platform
// documentation and resolved from kernel32 and hid at first use.
namespace {

using Dword = unsigned long;
using Bool = int;
using Boolean = unsigned char;
using NtStatus = long;
using Handle = void *;

const Dword genericRead = 0x80000000UL;
const Dword genericWrite = 0x40000000UL;
const Dword openExisting = 3;
const Dword fileFlagOverlapped = 0x40000000UL;
const Dword errorIoPending = 997;
const Dword waitObject0 = 0;
const Dword waitTimeout = 0x102;
const Dword infinite = 0xFFFFFFFFUL;
// Success is not zero here, so the status has to be compared with this value and not tested as
// true or false.
const NtStatus hidpStatusSuccess = 0x00110000L;
// CreateFileW reports failure with this all-ones value, not with null.
const Handle invalidHandle = reinterpret_cast<Handle>(static_cast<quintptr>(-1));
// Slice in which a waiting read looks for a cancel request.
const Dword cancelPollMs = 20;

// Filled in by HidP_GetCaps, so field order and widths must match the platform's record, 64 bytes
// in all. The two arrays are not read but must stay, or the call would write past the end.
struct HidCaps
{
    quint16 usage;
    quint16 usagePage;
    quint16 inputReportByteLength;
    quint16 outputReportByteLength;
    quint16 featureReportByteLength;
    quint16 reserved[17];
    quint16 counts[10];
};

bool isGoneError(Dword error)
{
    // file not found, invalid handle, bad command, general failure, device not connected
    return error == 2 || error == 6 || error == 22 || error == 31 || error == 1167;
}

// The function pointers need __stdcall: on 32-bit Windows a different calling convention would
// upset the stack.
struct WinApi
{
    Handle(__stdcall *CreateFileW)(const wchar_t *, Dword, Dword, void *, Dword, Dword, Handle)
            = nullptr;
    Bool(__stdcall *CloseHandle)(Handle) = nullptr;
    Bool(__stdcall *ReadFile)(Handle, void *, Dword, Dword *, void *) = nullptr;
    Bool(__stdcall *WriteFile)(Handle, const void *, Dword, Dword *, void *) = nullptr;
    Handle(__stdcall *CreateEventW)(void *, Bool, Bool, const wchar_t *) = nullptr;
    Dword(__stdcall *WaitForSingleObject)(Handle, Dword) = nullptr;
    Bool(__stdcall *GetOverlappedResult)(Handle, void *, Dword *, Bool) = nullptr;
    Bool(__stdcall *CancelIo)(Handle) = nullptr;
    Dword(__stdcall *GetLastError)() = nullptr;
    Boolean(__stdcall *HidD_GetPreparsedData)(Handle, void **) = nullptr;
    NtStatus(__stdcall *HidP_GetCaps)(void *, HidCaps *) = nullptr;
    Boolean(__stdcall *HidD_FreePreparsedData)(void *) = nullptr;
    Boolean(__stdcall *HidD_GetSerialNumberString)(Handle, void *, unsigned long) = nullptr;
    Boolean(__stdcall *HidD_FlushQueue)(Handle) = nullptr;
    bool loaded = false;

    // If a library or a single function is missing, loaded stays false and open refuses. As the
    // other calls need an open handle, no null pointer is called.
    WinApi()
    {
        QLibrary kernel(QStringLiteral("kernel32"));
        QLibrary hid(QStringLiteral("hid"));
        if (!kernel.load() || !hid.load())
            return;
        bool ok = true;
        // The cast takes its type from the member passed in, so a signature is written only once,
        // at its declaration. One failed lookup keeps ok false for good.
        auto take = [&ok](QLibrary &library, const char *name, auto &function) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                    library.resolve(name));
            ok = ok && function;
        };
        take(kernel, "CreateFileW", CreateFileW);
        take(kernel, "CloseHandle", CloseHandle);
        take(kernel, "ReadFile", ReadFile);
        take(kernel, "WriteFile", WriteFile);
        take(kernel, "CreateEventW", CreateEventW);
        take(kernel, "WaitForSingleObject", WaitForSingleObject);
        take(kernel, "GetOverlappedResult", GetOverlappedResult);
        take(kernel, "CancelIo", CancelIo);
        take(kernel, "GetLastError", GetLastError);
        take(hid, "HidD_GetPreparsedData", HidD_GetPreparsedData);
        take(hid, "HidP_GetCaps", HidP_GetCaps);
        take(hid, "HidD_FreePreparsedData", HidD_FreePreparsedData);
        take(hid, "HidD_GetSerialNumberString", HidD_GetSerialNumberString);
        take(hid, "HidD_FlushQueue", HidD_FlushQueue);
        loaded = ok; // the libraries stay loaded for the life of the process
    }
};

const WinApi &api()
{
    // Constructed by the first caller, once, even if several threads arrive together.
    static const WinApi instance;
    return instance;
}

} // namespace

// The platform's OVERLAPPED record.
struct Win_QzatHidBackend::Overlapped
{
    // The system writes the transfer's status into this record, so the layout must match: 32 bytes
    // in a 64-bit process, 20 in a 32-bit one.
    quintptr internal = 0;
    quintptr internalHigh = 0;
    quint32 offset = 0;
    quint32 offsetHigh = 0;
    Handle event = nullptr;
};

// The caller owns the backend. Creating it loads no library yet; that waits for open.
std::unique_ptr<QzatHidBackend> QzatHidBackend::createPlatformBackend()
{
    return std::make_unique<Win_QzatHidBackend>();
}

Win_QzatHidBackend::Win_QzatHidBackend()
    : m_handle(invalidHandle)
{ }

Win_QzatHidBackend::~Win_QzatHidBackend()
{
    close();
}

bool Win_QzatHidBackend::open(const QString &path)
{
    // A second open is refused, not treated as a reopen, so the handle already held is not lost.
    if (isOpen() || path.isEmpty() || !api().loaded)
        return false;
    // The extra zeroed element is the terminator, which toWCharArray does not write.
    QVector<wchar_t> name(path.size() + 1, 0);
    path.toWCharArray(name.data());
    // read and write, not shared, existing devices only, overlapped
    m_handle = api().CreateFileW(name.constData(), genericRead | genericWrite, 0, nullptr,
                                 openExisting, fileFlagOverlapped, nullptr);
    // Folds both failure values into one, so that isOpen has a single value to test.
    if (m_handle == nullptr)
        m_handle = invalidHandle;
    // A cancel left over from before must not end the first read on the new handle.
    m_cancelRequested = false;
    return isOpen();
}

bool Win_QzatHidBackend::isOpen() const
{
    return m_handle != invalidHandle;
}

void Win_QzatHidBackend::close()
{
    if (isOpen())
        api().CloseHandle(m_handle);
    // Makes a repeated close harmless, such as the destructor's after an explicit one.
    m_handle = invalidHandle;
}

bool Win_QzatHidBackend::capabilities(Capabilities &caps)
{
    if (!isOpen())
        return false;
    void *preparsed = nullptr;
    if (!api().HidD_GetPreparsedData(m_handle, &preparsed))
        return false;
    HidCaps hidCaps{};
    const bool ok = api().HidP_GetCaps(preparsed, &hidCaps) == hidpStatusSuccess;
    // The preparsed data must be freed whether or not the query worked, so the outcome is kept
    // first and tested afterwards.
    api().HidD_FreePreparsedData(preparsed);
    if (!ok)
        return false;
    caps.inputReportLength = hidCaps.inputReportByteLength;
    caps.outputReportLength = hidCaps.outputReportByteLength;
    caps.featureReportLength = hidCaps.featureReportByteLength;
    return true;
}

bool Win_QzatHidBackend::serialNumber(QString &serial)
{
    if (!isOpen())
        return false;
    wchar_t buffer[256] = {}; // 512 bytes
    // One element is kept free so that the text always ends in a terminator.
    if (!api().HidD_GetSerialNumberString(m_handle, buffer, sizeof(buffer) - sizeof(wchar_t)))
        return false;
    int length = 0;
    while (length < 255 && buffer[length])
        ++length;
    serial = QString::fromWCharArray(buffer, length);
    return true;
}

// Waits for a transfer that has reported itself pending. A negative timeout waits without limit,
// and transferred is written only when the result is Ok. On each way out the transfer has ended,
// so the caller may release the buffer, the record and the event.
QzatHidBackend::Result Win_QzatHidBackend::waitForTransfer(Overlapped *overlapped, int timeoutMs,
                                                           bool cancellable, qint64 &transferred)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        Dword slice = timeoutMs < 0 ? infinite : Dword(timeoutMs);
        if (cancellable) {
            // A timeout of 50 ms is waited in slices of about 20, 20 and 10 ms, with the cancel
            // flag looked at after each. Once time has run out the remainder can be negative;
            // without the lower bound the cast would turn it into a huge wait.
            const qint64 left = timeoutMs < 0 ? cancelPollMs : timeoutMs - timer.elapsed();
            slice = Dword(qBound<qint64>(0, left, cancelPollMs));
        }
        const Dword waited = api().WaitForSingleObject(overlapped->event, slice);
        Dword count = 0;
        if (waited == waitObject0) {
            // The event has already fired, so the final 0 asks for the outcome without waiting.
            if (api().GetOverlappedResult(m_handle, overlapped, &count, 0)) {
                transferred = count;
                return Result::Ok;
            }
            return isGoneError(api().GetLastError()) ? Result::DeviceGone : Result::Failed;
        }
        // The wait itself failed, which says nothing about the transfer; it may still be running
        // and has to be stopped first.
        if (waited != waitTimeout) {
            api().CancelIo(m_handle);
            api().GetOverlappedResult(m_handle, overlapped, &count, 1);
            return Result::Failed;
        }
        // The buffer and the record must outlive the transfer: after cancelling, wait for it
        // to end before returning.
        if (cancellable && m_cancelRequested.exchange(false)) {
            // The exchange has cleared the request, so it ends this one read and leaves the next
            // alone.
            api().CancelIo(m_handle);
            api().GetOverlappedResult(m_handle, overlapped, &count, 1);
            return Result::Cancelled;
        }
        if (timeoutMs >= 0 && timer.elapsed() >= timeoutMs) {
            api().CancelIo(m_handle);
            // The transfer may finish just before the cancel takes hold. It then counts as Ok, so
            // a report that arrived at the last moment is not lost.
            if (api().GetOverlappedResult(m_handle, overlapped, &count, 1)) {
                transferred = count;
                return Result::Ok;
            }
            return Result::TimedOut;
        }
    }
}

QzatHidBackend::Result Win_QzatHidBackend::readReport(char *buffer, qint64 length, int timeoutMs,
                                                      qint64 &transferred)
{
    transferred = 0;
    if (!isOpen())
        return Result::DeviceGone;
    // A cancel requested while no read was waiting is used up here, before a transfer is started.
    if (m_cancelRequested.exchange(false))
        return Result::Cancelled;
    Overlapped overlapped;
    overlapped.event = api().CreateEventW(nullptr, 0, 0, nullptr); // auto-reset
    if (!overlapped.event)
        return Result::Failed;
    Result result;
    Dword count = 0;
    // Success means the report was there at once and no waiting is needed; errorIoPending is the
    // normal answer when it is still to come.
    if (api().ReadFile(m_handle, buffer, Dword(length), &count, &overlapped)) {
        transferred = count;
        result = Result::Ok;
    } else {
        const Dword error = api().GetLastError();
        if (error == errorIoPending)
            result = waitForTransfer(&overlapped, timeoutMs, true, transferred);
        else
            result = isGoneError(error) ? Result::DeviceGone : Result::Failed;
    }
    // The system signals this event when the transfer ends, so it is closed only after that point.
    api().CloseHandle(overlapped.event);
    return result;
}

QzatHidBackend::Result Win_QzatHidBackend::writeReport(const char *data, qint64 length,
                                                       int timeoutMs)
{
    if (!isOpen())
        return Result::DeviceGone;
    Overlapped overlapped;
    overlapped.event = api().CreateEventW(nullptr, 0, 0, nullptr);
    if (!overlapped.event)
        return Result::Failed;
    Result result;
    Dword count = 0;
    if (api().WriteFile(m_handle, data, Dword(length), &count, &overlapped)) {
        result = Result::Ok;
    } else {
        const Dword error = api().GetLastError();
        qint64 written = 0;
        // Not cancellable: cancelPendingRead leaves a running write alone, and its flag stays set
        // for a read. With no flag to poll, the wait uses the whole timeout as one slice.
        if (error == errorIoPending)
            result = waitForTransfer(&overlapped, timeoutMs, false, written);
        else
            result = isGoneError(error) ? Result::DeviceGone : Result::Failed;
    }
    api().CloseHandle(overlapped.event);
    return result;
}

bool Win_QzatHidBackend::flushQueue()
{
    return isOpen() && api().HidD_FlushQueue(m_handle);
}

void Win_QzatHidBackend::cancelPendingRead()
{
    // Returns at once. A waiting read notices within about one 20 ms slice; with none waiting, the
    // next read returns Cancelled unless open clears the flag first.
    m_cancelRequested = true;
}
