#include "host/standard_streams.h"

#include <io.h>
#include <windows.h>

namespace fenwyn {

void writeLine(StandardStream stream, const QByteArray &text) {
    // The C runtime's own handle of the descriptor, which follows what the runtime's
    // _dup2 puts there.
    const auto handle =
        reinterpret_cast<HANDLE>(_get_osfhandle(stream == StandardStream::Output ? 1 : 2));
    if (handle == INVALID_HANDLE_VALUE)
        return;
    // As a text-mode stream writes it: every LF, one inside the text too (a name holding
    // a line break), as CR LF.
    QByteArray line = text + '\n';
    line.replace('\n', "\r\n");
    const char *next = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, next, DWORD(left), &written, nullptr) || written == 0)
            return;
        next += written;
        left -= written;
    }
}

} // namespace fenwyn
