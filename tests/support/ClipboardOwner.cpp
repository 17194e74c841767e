// Another program that holds the X clipboard, as a user's editor or browser does after a copy, for the tests and
// benchmarks of pastes on a real display (DISPLAY):
//   quillon_clipboard_owner text FILE           the text of FILE (UTF-8)
//   quillon_clipboard_owner html FILE [PLAIN]   the HTML of FILE, with the plain text of PLAIN beside it where given
//   quillon_clipboard_owner silent              the clipboard taken, and no request of it ever answered
// It writes "ready" on a line of its own once it holds the clipboard, and holds it until it is ended.

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

QString FileText(const char* Name) {
  QFile file(QString::fromLocal8Bit(Name));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", Name);
    std::exit(2);
  }
  return QString::fromUtf8(file.readAll());
}

void Ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

// Takes the clipboard through a connection of its own whose events are never read: every request waits for good.
int Silent() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection))
    return 2;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_intern_atom_reply_t* clipboard =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 9, "CLIPBOARD"), nullptr);
  xcb_set_selection_owner(connection, window, clipboard->atom, XCB_CURRENT_TIME);
  std::free(clipboard);
  xcb_get_input_focus_reply_t* synced = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  std::free(synced);
  Ready();
  for (;;)
    ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
  if (mode == "silent")
    return Silent();
  if ((mode != "text" && mode != "html") || argc < 3) {
    std::fprintf(stderr, "usage: %s text FILE | html FILE [PLAIN] | silent\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  auto* data = new QMimeData;
  if (mode == "text") {
    data->setText(FileText(argv[2]));
  } else {
    data->setHtml(FileText(argv[2]));
    if (argc > 3)
      data->setText(FileText(argv[3]));
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setMimeData(data);
  QTimer held;
  QObject::connect(&held, &QTimer::timeout, [&held, clipboard] {
    if (!clipboard->ownsClipboard())
      return;
    held.stop();
    Ready();
  });
  held.start(10);
  return app.exec();
}
