#pragma once

// A formatting toolbar for one rich-text editor: clipboard and undo, font name and size, bold, italic and
// underline, paragraph alignment and bullets. Its buttons follow the formatting at the editor's caret. It also
// converts the editor's content to and from the compact storage text of the client register.

#include "graphics/Colors.h"
#include "graphics/FontStyles.h"

#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QKeyEvent;
class QSpinBox;
class QTextEdit;
class QToolBar;

// The text attributes a formatting command changes: the selection's when text is selected, else the editor's
// default attributes (the document's default font, which all text without a font of its own follows).
class TTextAttributes {
public:
  explicit TTextAttributes(QTextEdit* editor);

  QFont Font() const;
  TFontStyles Style() const;
  // Changes only the styles that differ from Style().
  void SetStyle(TFontStyles value);
  void SetName(const QString& value);
  void SetSize(int value);

private:
  bool fSelection;
  QTextEdit* fEditor;
};

class TRichEditToolbar : public QWidget {
  Q_OBJECT
public:
  explicit TRichEditToolbar(QWidget* aOwner = nullptr);

  // One editor, named either way; the toolbar follows its caret from then on.
  QTextEdit* Editor() const { return fEditor; }
  void SetEditor(QTextEdit* Value);
  QTextEdit* JVEditor() const { return fEditor; }
  void SetJVEditor(QTextEdit* Value) { SetEditor(Value); }

  // The tool bar's colour and its gradient's start and end colours.
  void SetColor(TColor aColor);
  TColor Color() const { return fColor; }

  // The editor's content as a storage text (empty without an editor or text).
  QString GetCompressedString() const;
  // Loads a storage text into the editor (the empty text empties it; a text that is no storage text is loaded as
  // plain text).
  void SetCompressedString(const QString& Value);
  // The plain text of a storage text, without an editor.
  static QString DecompressString(const QString& Memo);

  // Nothing selected: the editor's default attributes.
  TTextAttributes CurrText() const;
  void EditorSelectionChange();

  QAction* EditUndoCmd;
  QAction* EditCutCmd;
  QAction* EditCopyCmd;
  QAction* EditPasteCmd;
  QAction* EditFontCmd;
  QToolBar* StandardToolBar;
  QComboBox* FontName;
  QSpinBox* FontSize;
  QAction* BoldButton;
  QAction* ItalicButton;
  QAction* UnderlineButton;
  QAction* LeftAlign;
  QAction* CenterAlign;
  QAction* RightAlign;
  QAction* BulletsButton;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // The style a key switches in the editor: Ctrl+B, Ctrl+I, Ctrl+U.
  static std::optional<TFontStyle> StyleOfKey(const QKeyEvent& Key);
  // A style key: with a selection it presses the style's button; without one it switches the style of the text
  // typed next at the caret, as a rich edit does (the button would change the default attributes of all text).
  void StyleKeyPress(TFontStyle Style);
  void CreateActions();
  void CreateToolBar();
  void GetFontNames();
  void ApplyColors();
  void BoldButtonClick();
  void ItalicButtonClick();
  void UnderlineButtonClick();
  void StyleButtonClick(QAction* button, TFontStyle style);
  void AlignClick(QAction* button);
  void BulletsButtonClick();
  void FontNameChange(int index);
  void FontSizeChange(const QString& text);
  void NotifyEditorChange();
  bool Idle() const { return FUpdating || !fEditor; }

  bool FUpdating = false;
  QTextEdit* fEditor = nullptr;
  std::vector<QMetaObject::Connection> fEditorConnections;
  QActionGroup* fAlignGroup;
  TColor fColor;
  TColor fGradientStartColor;
  TColor fGradientEndColor;
  TColor fHotTrackColor;
};
