#pragma once
// One turn of the event loop, the window's commands included: how the checks let the
// window and its commands go on while they work.

#include <QCoreApplication>

namespace checkround {

// Process pending window events once.
inline void Yield() { QCoreApplication::processEvents(); }

}  // namespace checkround
