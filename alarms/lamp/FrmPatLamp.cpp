#include "alarms/lamp/FrmPatLamp.h"

#include "model/Globals.h"

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>

int FrmPatLamp::sFrame = 0;

namespace {
QPointer<FrmPatLamp> gLamp;  // the one lamp window, while it is up

// Tells the window manager that the lamp belongs to owner's window (WM_TRANSIENT_FOR), or
// with none to no window. A window manager keeps a window above the one it belongs to, also
// when it raises that one together with its dialogs, as it does for every dialog it shows.
// Qt cannot say this of a plain window (it clears the hint when it shows one), so it is
// told to the X server directly; on other platforms there is nothing to tell.
void SetTransientFor(QWidget& lamp, QWidget* owner) {
    // Other platforms may offer the X11 interface too (offscreen does), without windows on
    // an X server.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    const QWindow* own = lamp.windowHandle();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !own || !own->handle()) return;
    const auto window = xcb_window_t(own->winId());
    // A hidden owner (the main window in the tray) has no place in the stacking to keep.
    const QWindow* parent = owner ? owner->window()->windowHandle() : nullptr;
    if (parent && parent->handle() && parent->isVisible()) {
        const auto parentWindow = xcb_window_t(parent->winId());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &parentWindow);
    } else {
        xcb_delete_property(c, window, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(c);
}
}  // namespace

// The pictures are compiled into this static library; nothing else references them, so
// they are registered explicitly (outside any namespace, as the resource system needs).
static void LoadPictures() { Q_INIT_RESOURCE(PatLamp); }

FrmPatLamp::FrmPatLamp(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The lamp comes up in the middle of whatever the operator is typing; it takes the top
    // place, not the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("PatLamp"));
    mTimer.setInterval(100);
    connect(&mTimer, &QTimer::timeout, this, &FrmPatLamp::Timer_Lamp_Timer);
    Form_Load();
}

FrmPatLamp::~FrmPatLamp() {
    if (gLamp == this || gLamp.isNull()) gPatLampShowing = false;
}

FrmPatLamp* FrmPatLamp::Current() { return gLamp.data(); }

int FrmPatLamp::SizeUnit(int screenHeight) {
    // Nearest integer, halves to the even one (600 gives 13.5 and so 14).
    const double n = std::nearbyint(double(screenHeight) / kPicture * 0.9);
    return qMax(1, int(n));
}

QRegion FrmPatLamp::LampShape(const QImage& picture) {
    if (picture.isNull()) return {};
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb key = img.pixel(0, 0);
    QList<QRect> runs;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int open = -1;
        for (int x = 0; x < img.width(); ++x) {
            const bool lamp = row[x] != key;
            if (lamp && open < 0) open = x;
            if (!lamp && open >= 0) {
                runs.append(QRect(open, y, x - open, 1));
                open = -1;
            }
        }
        if (open >= 0) runs.append(QRect(open, y, img.width() - open, 1));
    }
    QRegion region;
    // One-row runs, top to bottom and left to right, are already in the banded order a
    // region is built from.
    region.setRects(runs.constData(), int(runs.size()));
    return region;
}

void FrmPatLamp::Form_Load() {
    LoadPictures();
    const QImage back(QStringLiteral(":/alarms/assets/PatLampBack.png"));
    mFrames = QImage(QStringLiteral(":/alarms/assets/PatLampFrames.png")).convertToFormat(QImage::Format_RGB32);

    QScreen* screen = QGuiApplication::primaryScreen();
    const int height = screen ? screen->geometry().height() : 600;
    mUnit = SizeUnit(height);
    const int side = kPicture * mUnit;
    setFixedSize(side, side);
    if (screen) move(screen->geometry().center() - QPoint(side / 2, side / 2));

    if (!back.isNull()) {
        mBig = back.convertToFormat(QImage::Format_RGB32)
                   .scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        mRegion = LampShape(mBig);
        setMask(mRegion);
    }
    mTimer.start();
}

void FrmPatLamp::SetOnTop(bool onTop) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (flags != windowFlags()) {
        // Told to the window system as it stands: setWindowFlags would re-create the
        // window, hiding and showing the lamp.
        overrideWindowFlags(flags);
        if (QWindow* w = windowHandle()) w->setFlags(flags);
    }
    Restack();
}

void FrmPatLamp::Restack() {
    // Giving way, the lamp still stands above the main window and every other window: only
    // the modal ones up now (a dialog and the boxes over it) go above it again, the one
    // that has the keyboard last, so the operator reads them and the lamp shows at once.
    // Without a window manager the order of these raises is the stacking order. A window
    // manager raises a dialog together with the window it belongs to, the main window,
    // which would cover the lamp: so while it gives way the lamp belongs to the main window
    // as well, and the manager keeps it above that one and below the modal windows. In the
    // top layer it belongs to no window, since a manager would also minimise it with the
    // main window.
    if (!isVisible()) return;
    SetTransientFor(*this, OnTop() ? nullptr : mOwner.data());
    raise();
    if (OnTop()) return;
    QWidget* active = QApplication::activeModalWidget();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w != active && w->isVisible() && w->isModal()) w->raise();
    if (active && active != this) active->raise();
}

void FrmPatLamp::Timer_Lamp_Timer() {
    mShown = sFrame;
    repaint();
    sFrame = (sFrame + 1) % kFrameCount;
}

bool FrmPatLamp::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) gPatLampShowing = true;
    return QWidget::event(e);
}

void FrmPatLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (mShown >= 0 && !mFrames.isNull())
        p.drawImage(rect(), mFrames, QRect(0, mShown * kPicture, kPicture, kPicture));
    else if (!mBig.isNull())
        p.drawImage(0, 0, mBig);
}

void FrmPatLamp::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    mPressed = true;
    mMovingByHand = false;
    mGrab = e->position().toPoint();
}

void FrmPatLamp::mouseMoveEvent(QMouseEvent* e) {
    if (!mPressed || !(e->buttons() & Qt::LeftButton)) return;
    if (!mMovingByHand) {
        // The drag starts only once the pointer really moves, so a double click still
        // reaches the window. The window manager moves the lamp where it can; elsewhere
        // the lamp follows the pointer itself.
        if ((e->position().toPoint() - mGrab).manhattanLength() < QApplication::startDragDistance()) return;
        if (windowHandle() && windowHandle()->startSystemMove()) {
            mPressed = false;
            return;
        }
        mMovingByHand = true;
    }
    move(e->globalPosition().toPoint() - mGrab);
}

void FrmPatLamp::mouseReleaseEvent(QMouseEvent*) {
    mPressed = false;
    mMovingByHand = false;
}

void FrmPatLamp::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    mTimer.stop();
    gPatLampShowing = false;
    close();
}

void FrmPatLamp::closeEvent(QCloseEvent* e) {
    mTimer.stop();
    clearMask();
    mRegion = QRegion();
    if (gLamp == this) gLamp = nullptr;
    gPatLampShowing = false;
    e->accept();
}

class PatLampWindowInstall::Window final : public PatLampWindow {
public:
    explicit Window(QWidget* owner) : owner_(owner) {}
    void Show(bool giveWay) override {
        if (gLamp) return;  // already up (the flag had been cleared behind its back)
        gLamp = new FrmPatLamp;  // deletes itself when closed
        gLamp->SetOwner(owner_);
        // An alarm (or the options' test) while a dialog or a box is up: the lamp comes up
        // outside the top layer, just below the modal windows.
        if (giveWay) gLamp->SetOnTop(false);
        gLamp->show();
        if (giveWay) gLamp->Restack();
    }
    void Close() override {
        if (gLamp) gLamp->close();
    }
    void GiveWay(bool giveWay) override {
        if (gLamp) gLamp->SetOnTop(!giveWay);
    }

private:
    QPointer<QWidget> owner_;
};

PatLampWindowInstall::PatLampWindowInstall(QWidget* owner) : window_(std::make_unique<Window>(owner)) {
    SetPatLampWindow(window_.get());
}

PatLampWindowInstall::~PatLampWindowInstall() { SetPatLampWindow(nullptr); }
