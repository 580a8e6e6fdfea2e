#pragma once
// How a host tells the plug-ins it has loaded that it is closing. The plug-ins run in the
// host's process and share its Qt application object, so the host sets a property on that
// object, by name, and a plug-in's waits look at it: a pause between attempts, a
// connection, a transfer or a database call ends at once, and no further attempt is made;
// a plug-in's message box then answers at once too, as nobody may be there to answer it.
// A plug-in built without this simply waits as before, and a host that never sets the
// property changes nothing. The program's own alarm mail (ClsSMTP), sent inside a check,
// reads it too. Window thread only, as every wait of a check is.

#include <QCoreApplication>
#include <QVariant>

namespace plugin {

inline constexpr char kHostClosingProperty[] = "vantoroHostClosing";

// Host side: on when closing begins while checks run, off once the last of them ended.
inline void SetHostClosing(bool closing) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->setProperty(kHostClosingProperty, closing);
}

// Plug-in side: whether every wait should end now.
inline bool HostClosing() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->property(kHostClosingProperty).toBool();
}

}  // namespace plugin
