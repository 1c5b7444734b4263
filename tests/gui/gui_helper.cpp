// Helper of the end-to-end window test, driven by xdotool:
//   gui_helper shot OUT.png        saves a screenshot of the whole screen
//   gui_helper region X0 Y0 X1 Y1  prints a hash of the screen's pixels in that rectangle and the
//                                  share of them in the central panel's fill (13, 14, 20)
//   gui_helper close WINDOW_ID      asks the window to close, as a window manager's close button
//   gui_helper drag FILE X Y        shows a small source window at (X, Y); a press on it starts a
//                                  drag of FILE's URL, which ends with the release
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QString file) : file_(std::move(file)) {
    setWindowTitle("morvale-drag-source");
    resize(80, 80);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file_)});
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    std::printf("drag ended: %s\n", action == Qt::CopyAction ? "copied" : "ignored");
    std::fflush(stdout);
    QApplication::quit();
  }

 private:
  QString file_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "shot") == 0) {
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
  }
  if (argc == 6 && std::strcmp(argv[1], "region") == 0) {
    const QRect rect(QPoint(std::atoi(argv[2]), std::atoi(argv[3])),
                     QPoint(std::atoi(argv[4]) - 1, std::atoi(argv[5]) - 1));
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(rect);
    std::uint64_t hash = 1469598103934665603ull;
    std::uint64_t fill = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = shot.pixel(x, y);
        hash = (hash ^ (p & 0xFFFFFFu)) * 1099511628211ull;
        if (qRed(p) == 13 && qGreen(p) == 14 && qBlue(p) == 20) ++fill;
      }
    }
    const double pixels = static_cast<double>(shot.width()) * shot.height();
    std::printf("%016llx %.3f\n", static_cast<unsigned long long>(hash),
                pixels > 0 ? static_cast<double>(fill) / pixels : 1.0);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return 1;
    xcb_connection_t* c = x11->connection();
    const auto atom = [c](const char* name) {
      xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
          c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
      const xcb_atom_t a = r ? r->atom : 0;
      std::free(r);
      return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0));
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "drag") == 0) {
    DragSource source(QString::fromLocal8Bit(argv[2]));
    source.move(std::atoi(argv[3]), std::atoi(argv[4]));
    source.show();
    return QApplication::exec();
  }
  std::fprintf(
      stderr,
      "usage: gui_helper shot OUT.png | region X0 Y0 X1 Y1 | close WINDOW | drag FILE X Y\n");
  return 2;
}
