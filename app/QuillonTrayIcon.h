#pragma once

#include "controls/PlainText.h"
#include "graphics/ImageList.h"
#include "model/QuillonUIServices.h"
#include "platform/TrayMessages.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

// The tray icon as the data model sees it: its frames, the frame shown, and the animation that turns them once
// a second while a project runs.
class TQuillonTrayIcon : public TTrayIcon {
public:
  TQuillonTrayIcon(TCustomImageList* icons, TCustomImageList* icons24, QObject* parent)
      : fTray(parent), fIcons(icons), fIcons24(icons24) {
    fAnimation.setInterval(1000);
    QObject::connect(&fAnimation, &QTimer::timeout, [this] { Animate(); });
  }
  TCustomImageList* Icons() const override { return fIcons; }
  int32_t IconIndex() const override { return fIconIndex; }
  QSystemTrayIcon& Tray() { return fTray; }
  // The hint that shows Text, plain text, as its characters: as it is to a status notifier host, as Qt's own hint of
  // rich text on the X tray.
  void SetHint(const QString& Text) { fTray.setToolTip(TrayToolTip(Text, fStatusNotifierItem, PlainHint)); }

  bool Animated() const { return fAnimation.isActive(); }
  void SetAnimated(bool value) {
    if (value && !Animated())
      fAnimation.start();
    else if (!value)
      fAnimation.stop();
  }
  void SetIconIndex(int32_t value) {
    fIconIndex = fIcons->Count() > 0 ? value % fIcons->Count() : 0;
    QIcon icon;
    if (fIconIndex < fIcons->Count())
      icon.addPixmap(QPixmap::fromImage(fIcons->Image(fIconIndex)));
    if (fIconIndex < fIcons24->Count())
      icon.addPixmap(QPixmap::fromImage(fIcons24->Image(fIconIndex)));
    fTray.setIcon(icon);
  }
  // The next frame, then the animation event.
  void Animate() {
    SetIconIndex(fIconIndex + 1);
    if (OnAnimate)
      OnAnimate();
  }

private:
  QSystemTrayIcon fTray;
  // Qt chose the icon's kind as it made fTray, for the program's life: the same question, asked at once.
  bool fStatusNotifierItem = TrayIsStatusNotifierItem();
  TCustomImageList* fIcons;
  TCustomImageList* fIcons24;
  QTimer fAnimation;
  int32_t fIconIndex = 0;
};

