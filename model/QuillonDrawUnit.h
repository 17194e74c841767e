#pragma once

#include "base/DateTime.h"
#include "base/StringList.h"
#include "graphics/AeroPaint.h"
#include "graphics/Colors.h"

#include <QChar>
#include <QImage>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

// Where a project entry is drawn: the desktop panel's full and compact buttons, and the main window's list.
enum class TQUilLayout { qllDefault, qllCompact, qllNone };
enum class TQUilFontType { ftSegoe, ftCalibriLight, ftCalibriDefault, ftArialLight, ftArialDefault, ftTimesNewRoman };

// Font families by font type: the regular and the light face.
extern const std::array<QString, 6> FontNames;
extern const std::array<QString, 6> LightFontNames;

// The menu-button images of the project entries (13 x 13; normal, hot and white), filled by the desktop panel's
// module initialisation. A null image draws nothing.
extern QImage MenuImage;
extern QImage MenuImageHot;
extern QImage MenuImageWhite;
// Indexes of the icons "PlayButton" and "PauseButton" in the icon library's lists, set when the panel window is
// created; -1 draws no icon.
extern int32_t PlayImageIndex;
extern int32_t PauseImageIndex;

// The family of the icon font (FontAwesome) with which flags and the cloud mark are drawn; the font file is
// registered with the font database on the first call.
QString IconFontFamily();

// The generated mark of a project without a picture: the square (Left, Top, Size) in Color without its lower
// right quarter. The painter's brush is left as it was.
void DrawQUILIcon(QPainter& aCanvas, int Left, int Top, int Size, TColor Color);

// One glyph of the icon font shown beside a project's name. FlagRect is the glyph's hit rectangle relative to
// the entry's top-left corner, written each time the entry is painted.
class TProjectFlag {
public:
  TProjectFlag(QChar aFlag, TColor aColor, const QString& aText) : Flag(aFlag), Color(aColor), Text(aText) {}

  QChar Flag;
  TColor Color;  // clNone: the project's colour
  QString Text;
  QRect FlagRect;
};

using TProjectFlagList = std::vector<std::unique_ptr<TProjectFlag>>;

// The drawable face of a project: what the desktop panel's buttons and the project list paint and operate,
// without knowing the model.
class TProjectData {
public:
  virtual ~TProjectData() = default;

  virtual QString GetName() const { return {}; }
  virtual int32_t GetID() const { return 0; }
  virtual QString GetTotalTimeStr(TQUilLayout /*Layout*/) const { return {}; }
  virtual void SetActive(bool /*Value*/) {}
  virtual bool GetActive() const { return false; }
  virtual TColor GetColor() const { return 0x008000; }
  virtual bool HasRemoteActivity() const { return false; }
  virtual void SetTask(const QString& /*Value*/) {}
  virtual QString GetTask() const { return {}; }
  virtual void SetText(const QString& /*Value*/) {}
  virtual QString GetText() const { return {}; }
  virtual bool GetArchived() const { return false; }
  virtual bool GetCloud() const { return false; }
  virtual bool GetCloudEmpty() const { return false; }
  virtual void SetArchived(bool /*Value*/) {}
  // The project's flags, owned by the project; nullptr when it has none.
  virtual const TProjectFlagList* GetFlags() { return nullptr; }
  virtual QString GetAttrText() const { return {}; }
  // The project's picture, owned by the project; nullptr when it has none.
  virtual const QImage* GetPicture(bool /*Large*/) const { return nullptr; }
  virtual void UpdateTaskAndPrice(const QString& /*NewTask*/) {}
  virtual bool GetTaskList(TStringList& /*TaskList*/) const { return false; }
  virtual void SetActivePast(bool /*Value*/, TDateTime /*ChangeTime*/) {}
  virtual bool IsRestricted() const { return false; }

  QString name() const { return GetName(); }

  // Paints the entry into aRect: the panel layouts with colour strip, play or pause icon, picture, name, total
  // time and menu image; qllNone with picture, name, cloud mark, flags (writing their FlagRect) and attributes.
  // The painter keeps the font, pen and brush the last step set.
  void Draw(QPainter& aCanvas, const QRect& aRect, TQUilLayout aLayout, TAeroButtonState aState, TColor aBackGround);

protected:
  // Receives notices of derived classes; nobody is told of them.
  void LogMessage(const QString& /*Text*/) const {}
};

// The source of the desktop panel's totals line.
class TProjectTotals {
public:
  virtual ~TProjectTotals() = default;
  virtual QString GetTotalStr(TQUilLayout /*Layout*/) const { return QStringLiteral("none"); }
};
