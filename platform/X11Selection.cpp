/*
 * Reads an X selection over an xcb connection that only this code uses, so all waiting happens on
 * the calling thread. FetchX11Selection connects, makes a hidden window that hears property
 * changes and names the selection. TX11Selection then owns the connection, asks the owner for
 * TARGETS once and turns them into formats. Each later retrieveData goes through Data, which keeps
 * one result per target, to Convert. Convert requests a conversion into the window's property,
 * waits in WaitFor for the owner's answer and collects the property with TakeProperty, part after
 * part when the owner sends INCR.
 */
#include "X11Selection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringConverter>
#include <QStringList>
#include <cstdlib>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// The most of a property read at once, in 32-bit units (1 MB).
constexpr uint32_t ChunkUnits = 1 << 18;
// How often a wait looks at Stop.
constexpr int LookMs = 100;

// The text targets, in the order they are asked for, and how each is read.
struct TTextTarget {
  const char* Name;
  bool Utf8;  // else Latin-1
};
// retrieveData tries these in this order among the targets the owner listed, so the UTF-8 forms
// win over STRING; a target that yields nothing falls through to the next.
constexpr TTextTarget TextTargets[] = {
    {"UTF8_STRING", true}, {"text/plain;charset=utf-8", true}, {"text/plain", true}, {"STRING", false}};

// A target that is text as "text/plain" asks for it.
bool IsTextTarget(const QByteArray& Name) {
  for (const TTextTarget& target : TextTargets)
    if (Name == target.Name)
      return true;
  return Name == "TEXT" || Name == "COMPOUND_TEXT";
}

class TX11Selection : public QMimeData {
public:
  TX11Selection(xcb_connection_t* Connection, xcb_window_t Window, xcb_atom_t Selection,
                std::function<bool()> Stop)
      : fConnection(Connection), fWindow(Window), fSelection(Selection), fStop(std::move(Stop)) {
    fProperty = Atom("QUILLON_SELECTION");
    fIncr = Atom("INCR");
    ReadTargets();
  }
  // The object owns the connection, and closing it also lets the server drop the hidden window
  // made on it.
  ~TX11Selection() override { xcb_disconnect(fConnection); }
  TX11Selection(const TX11Selection&) = delete;
  TX11Selection& operator=(const TX11Selection&) = delete;

  QStringList formats() const override { return fFormats; }
  bool hasFormat(const QString& MimeType) const override { return fFormats.contains(MimeType); }

protected:
  QVariant retrieveData(const QString& MimeType, QMetaType Type) const override;

private:
  xcb_atom_t Atom(const QByteArray& Name) const;
  void ReadTargets();
  // The owner's data in Target, fetched once; empty where the owner refuses it or sends nothing in time.
  QByteArray Data(const QByteArray& Target) const;
  QByteArray Convert(xcb_atom_t Target) const;
  // The whole property as it is now, deleted once read; its type in Type.
  QByteArray TakeProperty(xcb_atom_t& Type) const;
  // The next event that Wanted takes, all others let go; none once the owner is silent too long, Stop says so or the
  // connection breaks.
  xcb_generic_event_t* WaitFor(const std::function<bool(const xcb_generic_event_t&)>& Wanted) const;

  xcb_connection_t* fConnection;
  xcb_window_t fWindow;
  xcb_atom_t fSelection;
  xcb_atom_t fProperty = XCB_NONE;
  xcb_atom_t fIncr = XCB_NONE;
  std::function<bool()> fStop;
  QStringList fFormats;
  QList<QByteArray> fTargets;
  // Holds every fetch, empty ones included, so each target is asked of the owner at most once; it
  // is mutable because retrieveData is const.
  mutable QHash<QByteArray, QByteArray> fData;
};

xcb_atom_t TX11Selection::Atom(const QByteArray& Name) const {
  // only_if_exists is 0, so the server makes the atom if it lacks it; a failed request gives
  // XCB_NONE, which Convert treats as no data.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      fConnection, xcb_intern_atom(fConnection, 0, uint16_t(Name.size()), Name.constData()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
  std::free(reply);
  return atom;
}

void TX11Selection::ReadTargets() {
  const QByteArray targets = Convert(Atom("TARGETS"));
  // TARGETS comes back as an array of 32-bit atoms; count drops trailing bytes short of a whole
  // atom, and a selection without an owner gives none.
  const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets.constData());
  const qsizetype count = targets.size() / qsizetype(sizeof(xcb_atom_t));
  std::vector<xcb_get_atom_name_cookie_t> cookies;
  // All name requests go out before any reply is read, so the names cost one round trip rather
  // than one per target.
  for (qsizetype i = 0; i < count; ++i)
    cookies.push_back(xcb_get_atom_name(fConnection, atoms[i]));
  for (const xcb_get_atom_name_cookie_t cookie : cookies) {
    xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(fConnection, cookie, nullptr);
    if (!reply)
      continue;
    const QByteArray name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    fTargets << name;
    // E.g. UTF8_STRING and STRING both give "text/plain", listed once; "text/html" stays as it is;
    // TIMESTAMP, with no slash, is no format. fTargets keeps every raw name for retrieveData's
    // checks.
    const QString format = IsTextTarget(name) ? QStringLiteral("text/plain")
                           : name.contains('/') ? QString::fromLatin1(name)
                                                : QString();
    if (!format.isEmpty() && !fFormats.contains(format))
      fFormats << format;
  }
}

QVariant TX11Selection::retrieveData(const QString& MimeType, QMetaType) const {
  if (MimeType == QLatin1String("text/plain") || MimeType == QLatin1String("text/plain;charset=utf-8")) {
    for (const TTextTarget& target : TextTargets) {
      if (!fTargets.contains(target.Name))
        continue;
      const QByteArray data = Data(target.Name);
      if (!data.isEmpty())
        return target.Utf8 ? QString::fromUtf8(data) : QString::fromLatin1(data);
    }
    return {};
  }
  const QByteArray target = MimeType.toLatin1();
  if (!fTargets.contains(target))
    return {};
  QByteArray data = Data(target);
  // Only HTML is decoded; any other MIME type gives the owner's bytes unchanged.
  if (MimeType != QLatin1String("text/html") || data.size() < 2)
    return data;
  // HTML in UTF-16 as some browsers write it, with or without a byte order mark (then little-endian); else an 8-bit
  // encoding, as its own meta element or UTF-8 says, maybe ended by a 0.
  const auto first = quint8(data[0]), second = quint8(data[1]);
  QStringConverter::Encoding encoding = QStringConverter::Utf16LE;
  // A byte order mark lets the Utf16 decoder pick the order; without one, a 0 in either of the
  // first two bytes means UTF-16 little-endian, as in "<\0h\0".
  if ((first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF)) {
    encoding = QStringConverter::Utf16;
  } else if (first != 0 && second != 0) {
    if (data.endsWith('\0'))
      data.chop(1);
    // encodingForHtml looks for a charset in the markup itself; with none, the bytes are read as
    // UTF-8.
    encoding = QStringConverter::encodingForHtml(data).value_or(QStringConverter::Utf8);
  }
  QStringDecoder decode(encoding);
  return QString(decode(data));
}

QByteArray TX11Selection::Data(const QByteArray& Target) const {
  const auto found = fData.constFind(Target);
  if (found != fData.constEnd())
    return *found;
  return fData[Target] = Convert(Atom(Target));
}

QByteArray TX11Selection::Convert(xcb_atom_t Target) const {
  if (Target == XCB_NONE || fProperty == XCB_NONE)
    return {};
  // Deleting first means that what is read afterwards comes from this conversion and not an
  // earlier one.
  xcb_delete_property(fConnection, fWindow, fProperty);
  xcb_convert_selection(fConnection, fWindow, fSelection, Target, fProperty, XCB_CURRENT_TIME);
  xcb_flush(fConnection);
  xcb_generic_event_t* notified = WaitFor([this](const xcb_generic_event_t& Event) {
    // The mask clears the bit the server sets on events that another client sent, as the owner
    // sends SelectionNotify.
    return (Event.response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
           reinterpret_cast<const xcb_selection_notify_event_t&>(Event).requestor == fWindow;
  });
  if (!notified)
    return {};
  const xcb_atom_t property = reinterpret_cast<xcb_selection_notify_event_t*>(notified)->property;
  std::free(notified);
  // None here means the owner refused the target, or the server answered for a selection that has
  // no owner.
  if (property == XCB_NONE)
    return {};
  xcb_atom_t type = XCB_NONE;
  QByteArray data = TakeProperty(type);
  // Under ICCCM an INCR property holds only a size; TakeProperty has already deleted it, which
  // tells the owner to start writing parts.
  if (type != fIncr)
    return data;
  // In parts: the owner writes each once the one before is deleted, and an empty part last.
  data.clear();
  for (;;) {
    // The deletions that TakeProperty causes raise notify events too; only new values count. Each
    // part gets a fresh silence limit, because WaitFor times each call on its own.
    xcb_generic_event_t* written = WaitFor([this](const xcb_generic_event_t& Event) {
      if ((Event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
      const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(Event);
      return change.window == fWindow && change.atom == fProperty && change.state == XCB_PROPERTY_NEW_VALUE;
    });
    // A wait that fails midway gives no data at all, not the parts read so far.
    if (!written)
      return {};
    std::free(written);
    const QByteArray part = TakeProperty(type);
    if (part.isEmpty())
      return data;
    data += part;
  }
}

QByteArray TX11Selection::TakeProperty(xcb_atom_t& Type) const {
  QByteArray data;
  // offset counts 32-bit units, so a 3 MB property comes in three replies, at offsets 0, 262144
  // and 524288.
  for (uint32_t offset = 0;;) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        fConnection,
        xcb_get_property(fConnection, 0, fWindow, fProperty, XCB_GET_PROPERTY_TYPE_ANY, offset, ChunkUnits), nullptr);
    if (!reply)
      break;
    Type = reply->type;
    const int length = xcb_get_property_value_length(reply);
    data.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
    const uint32_t after = reply->bytes_after;
    std::free(reply);
    offset += uint32_t(length) / 4;
    if (after == 0 || length == 0)
      break;
  }
  // The delete happens even after a failed read; in an INCR transfer it is the owner's signal to
  // write the next part.
  xcb_delete_property(fConnection, fWindow, fProperty);
  xcb_flush(fConnection);
  return data;
}

xcb_generic_event_t* TX11Selection::WaitFor(const std::function<bool(const xcb_generic_event_t&)>& Wanted) const {
  QElapsedTimer silent;
  silent.start();
  // The limit runs from the start of this call: unwanted events do not extend it.
  while (silent.elapsed() < X11SelectionSilenceMs && !(fStop && fStop())) {
    // Queued events are drained first, and unwanted ones are freed, since this connection serves
    // nothing else.
    while (xcb_generic_event_t* event = xcb_poll_for_event(fConnection)) {
      if (Wanted(*event))
        return event;
      std::free(event);
    }
    if (xcb_connection_has_error(fConnection))
      return nullptr;
    // poll wakes on the server's next bytes or after LookMs, so Stop is looked at about every
    // tenth of a second; its result is not needed because the loop checks everything again.
    pollfd readable{xcb_get_file_descriptor(fConnection), POLLIN, 0};
    ::poll(&readable, 1, LookMs);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<QMimeData> FetchX11Selection(const QByteArray& Display, QClipboard::Mode Mode,
                                             const std::function<bool()>& Stop) {
  int screenNumber = 0;
  // A null name makes xcb use DISPLAY, and screenNumber gets the screen the name picks, e.g. 1 for
  // ":0.1".
  xcb_connection_t* connection = xcb_connect(Display.isEmpty() ? nullptr : Display.constData(), &screenNumber);
  // xcb_connect returns a connection object even when it fails, and that object still needs
  // xcb_disconnect.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
    xcb_screen_next(&screens);
  const xcb_window_t window = xcb_generate_id(connection);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // The 1x1 input-only window is never drawn. It is the requestor whose property receives the
  // data, and its PROPERTY_CHANGE mask brings the notify events that INCR parts are waited for
  // with.
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  const QByteArray name = Mode == QClipboard::Selection ? QByteArrayLiteral("PRIMARY") : QByteArrayLiteral("CLIPBOARD");
  xcb_intern_atom_reply_t* selection = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
  const xcb_atom_t atom = selection ? selection->atom : XCB_NONE;
  std::free(selection);
  return std::make_unique<TX11Selection>(connection, window, atom, Stop);
}
