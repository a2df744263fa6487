// The caller's standard output and error, as the tool writes its lines to them.
#pragma once

#include <QByteArray>

namespace fenwyn {

enum class StandardStream { Output, Error };

// Writes `text` and the host's line end to the stream in one write, so that a line is
// never split by the lines of another program writing the same file, such as another run
// in a parallel build sharing one log. On Windows every LF, the line end and any inside
// the text, is written as CR LF, as a text-mode stream there writes it. A failure to
// write is ignored.
void writeLine(StandardStream stream, const QByteArray &text);

} // namespace fenwyn
