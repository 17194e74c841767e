#pragma once

// How long the user has not touched keyboard or mouse. Under X11 the XScreenSaver extension of the Qt
// application's display answers; under Wayland the desktop's idle monitor on the session bus (GNOME's Mutter,
// else org.freedesktop.ScreenSaver); failing both, the program's own last input event, seen by an event filter
// that the application installs at start. Tests replace the whole source with a fake.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCoreApplication;

class TIdleTimeSource {
public:
  virtual ~TIdleTimeSource() = default;
  // Milliseconds since the last input, or nothing when this source cannot tell (no display, no service).
  virtual std::optional<uint64_t> IdleMilliseconds() = 0;
};

// XScreenSaver on the display of the running Qt application; nothing on any other platform than xcb.
class TX11IdleTime : public TIdleTimeSource {
public:
  std::optional<uint64_t> IdleMilliseconds() override;
};

// The desktop's idle monitor on the session bus, asked with a short time-out.
class TDBusIdleTime : public TIdleTimeSource {
public:
  std::optional<uint64_t> IdleMilliseconds() override;
};

// The program's own input: keyboard, mouse, wheel and touch events that reach the application after Install.
// Before the first such event the idle time counts from Install.
class TLastInputIdleTime : public QObject, public TIdleTimeSource {
public:
  void Install(QCoreApplication& application);
  std::optional<uint64_t> IdleMilliseconds() override;

  // Milliseconds of a monotonic clock (replaceable for tests).
  std::function<int64_t()> Clock = MonotonicMilliseconds;
  static int64_t MonotonicMilliseconds();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::optional<int64_t> fLastInput;  // set by Install and by every input event
};

// The first source of the list that can tell.
class TIdleTimeChain : public TIdleTimeSource {
public:
  void Append(TIdleTimeSource& source) { fSources.push_back(&source); }
  std::optional<uint64_t> IdleMilliseconds() override;

private:
  std::vector<TIdleTimeSource*> fSources;  // not owned
};

// The process's own last-input filter, part of the system chain; the application installs it at start.
TLastInputIdleTime& LastInputIdleTime();
// The source GetIdleTime asks: the system chain (X11, session bus, last input) unless a test replaced it.
TIdleTimeSource& IdleTimeSource();
// Replaces the source; nullptr restores the system chain.
void SetIdleTimeSource(std::unique_ptr<TIdleTimeSource> source);
// The user's input anywhere on the desktop: the replaced source when a test replaced it, else the X11 screen
// saver and the session bus without the program's own input (which says nothing about work in other programs).
TIdleTimeSource& DesktopIdleTimeSource();
