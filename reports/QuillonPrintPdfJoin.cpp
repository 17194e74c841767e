#include "QuillonPrintPdfJoin.h"

#include "base/SysUtils.h"

#include <QFile>
#include <QIODevice>
#include <cerrno>
#include <map>
#include <memory>
#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/FileInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

// Parts kept open while the joined file is written, at most (qpdf's own tool keeps as many).
constexpr size_t MaxOpenParts = 200;

struct TTargetFailed {
  int SystemError;  // errno as the failed write left it
};
struct TStopped {};

// Hands the written PDF on to Target, asking Going after every few megabytes.
class TTargetPipeline : public Pipeline {
public:
  TTargetPipeline(QIODevice& Target, const std::function<bool()>& Going, TPdfJoinProgress* Progress)
      : Pipeline("join target", nullptr), fTarget(Target), fGoing(Going), fProgress(Progress) {}

  void write(unsigned char const* Data, size_t Length) override {
    errno = 0;
    if (fTarget.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Length)) !=
        static_cast<qint64>(Length))
      throw TTargetFailed{errno};
    if (fProgress)
      fProgress->Written += static_cast<int64_t>(Length);
    fUnasked += Length;
    if (fUnasked >= AskEvery) {
      fUnasked = 0;
      if (fGoing && !fGoing())
        throw TStopped();
    }
  }
  void finish() override {}

private:
  static constexpr size_t AskEvery = 4 << 20;
  QIODevice& fTarget;
  const std::function<bool()>& fGoing;
  TPdfJoinProgress* fProgress;
  size_t fUnasked = 0;
};

// A part read without recovery or printed warnings, from Source.
std::unique_ptr<QPDF> OpenPart(const std::shared_ptr<InputSource>& Source) {
  auto part = std::make_unique<QPDF>();
  part->setSuppressWarnings(true);
  part->setAttemptRecovery(false);
  part->processInputSource(Source);
  return part;
}

// What every page of a part names as its resources, merged: each category ("/Font", "/ExtGState", ...) with its
// names and their values as text. The writer gives every page resources of its own, which all name the part's
// few fonts and states; copying them page by page makes most of the join's memory.
struct TMergedResources {
  std::map<std::string, std::map<std::string, std::string>> Categories;  // a category's names (none: see Whole)
  std::map<std::string, std::string> Whole;                              // categories that are no dictionary
  bool Valid = false;    // false when two pages give one name to different values, or a page has no dictionary
  bool NoAnnots = true;  // no page has an annotation
};

// Keeps Value under Name in Values; false when Name holds another value already.
bool Merge(std::map<std::string, std::string>& Values, const std::string& Name, const std::string& Value) {
  const auto [at, added] = Values.emplace(Name, Value);
  return added || at->second == Value;
}

// Adds what Page names as its resources to Merged; false when it has no dictionary of them or gives a name
// another value than an earlier page did.
bool MergePage(TMergedResources& Merged, QPDFObjectHandle& Page) {
  QPDFObjectHandle resources = Page.getKey("/Resources");
  if (!resources.isDictionary())
    return false;
  for (const std::string& category : resources.getKeys()) {
    QPDFObjectHandle values = resources.getKey(category);
    if (!values.isDictionary()) {
      if (!Merge(Merged.Whole, category, values.unparse()))
        return false;
      continue;
    }
    std::map<std::string, std::string>& names = Merged.Categories[category];
    for (const std::string& name : values.getKeys())
      if (!Merge(names, name, values.getKey(name).unparse()))
        return false;
  }
  return true;
}

// The pages' resources of the part in File, read by a reader of its own that is gone when this returns. Every
// page is asked for annotations, also those after a page whose resources cannot be merged.
TMergedResources MergedResources(const char* File) {
  TMergedResources merged;
  QPDF part;
  part.setSuppressWarnings(true);
  part.setAttemptRecovery(false);
  part.processFile(File);
  bool valid = true;
  for (QPDFObjectHandle page : part.getAllPages()) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isNull() && !(annots.isArray() && annots.getArrayNItems() == 0))
      merged.NoAnnots = false;
    valid = valid && MergePage(merged, page);
  }
  for (const auto& [category, value] : merged.Whole)
    valid = valid && !merged.Categories.count(category);
  merged.Valid = valid;
  return merged;
}

// Value, as unparse wrote it, read back in Part (a reference alone is read as such only inside an array).
QPDFObjectHandle ParseValue(QPDF& Part, const std::string& Value) {
  return QPDFObjectHandle::parse(&Part, "[" + Value + "]").getArrayItem(0);
}

// The pages of Part share the first page's resources object, which names all of theirs; empty annotation lists go.
void ShareResources(QPDF& Part, const TMergedResources& Merged) {
  std::vector<QPDFObjectHandle> pages = Part.getAllPages();
  if (pages.empty())
    return;
  QPDFObjectHandle shared = pages.front().getKey("/Resources");
  if (Merged.Valid && shared.isIndirect() && shared.isDictionary()) {
    for (const std::string& category : shared.getKeys())
      shared.removeKey(category);
    for (const auto& [category, value] : Merged.Whole)
      shared.replaceKey(category, ParseValue(Part, value));
    for (const auto& [category, names] : Merged.Categories) {
      QPDFObjectHandle values = QPDFObjectHandle::newDictionary();
      for (const auto& [name, value] : names)
        values.replaceKey(name, ParseValue(Part, value));
      shared.replaceKey(category, values);
    }
    for (QPDFObjectHandle& page : pages)
      page.replaceKey("/Resources", shared);
  }
  if (Merged.NoAnnots)
    for (QPDFObjectHandle& page : pages)
      page.removeKey("/Annots");
}

// The first warning any of the parts gave, or "".
QString FirstWarning(const std::vector<std::unique_ptr<QPDF>>& Parts) {
  for (const std::unique_ptr<QPDF>& part : Parts)
    if (part->anyWarnings())
      return QString::fromLocal8Bit(part->getWarnings().front().what());
  return {};
}

}  // namespace

TPdfJoin JoinPdfParts(const std::vector<QString>& Parts, QIODevice& Target, const QByteArray& Information,
                      QString& Why, const std::function<bool()>& Going, TPdfJoinProgress* Progress) {
  if (Progress)
    Progress->Parts = static_cast<int>(Parts.size());
  if (Parts.empty()) {
    Why = QStringLiteral("no part to join");
    return TPdfJoin::Refused;
  }
  std::vector<std::unique_ptr<QPDF>> parts;
  try {
    // A long document's parts are opened only while they are read (their stream data again when the joined file
    // is written); a shorter one's stay open, which reads them faster.
    const bool closeParts = Parts.size() > MaxOpenParts;
    for (const QString& file : Parts) {
      const QByteArray name = QFile::encodeName(file);
      std::shared_ptr<ClosedFileInputSource> closed;
      std::shared_ptr<InputSource> source;
      if (closeParts) {
        closed = std::make_shared<ClosedFileInputSource>(name.constData());
        closed->stayOpen(true);
        source = closed;
      } else {
        source = std::make_shared<FileInputSource>(name.constData());
      }
      const TMergedResources merged = MergedResources(name.constData());
      parts.push_back(OpenPart(source));
      ShareResources(*parts.back(), merged);
      if (parts.size() > 1)
        for (const QPDFObjectHandle& page : parts.back()->getAllPages())
          parts.front()->addPage(page, false);
      if (closed)
        closed->stayOpen(false);
      if (const QString warning = FirstWarning(parts); !warning.isEmpty()) {
        Why = warning;
        return TPdfJoin::Refused;
      }
      if (Progress)
        ++Progress->PartsRead;
      if (Going && !Going())
        return TPdfJoin::Stopped;
    }
    QPDF& joined = *parts.front();
    joined.getTrailer().replaceKey(
        "/Info", joined.makeIndirectObject(QPDFObjectHandle::parse("<<\n" + Information.toStdString() + ">>")));
    TTargetPipeline target(Target, Going, Progress);
    QPDFWriter writer(joined);
    writer.setOutputPipeline(&target);
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
    if (const QString warning = FirstWarning(parts); !warning.isEmpty()) {
      Why = warning;
      return TPdfJoin::Refused;
    }
  } catch (const TTargetFailed& Failed) {
    Why = WriteFailure(Target, Failed.SystemError);
    return TPdfJoin::Failed;
  } catch (const TStopped&) {
    return TPdfJoin::Stopped;
  } catch (const std::exception& e) {
    Why = QString::fromLocal8Bit(e.what());
    return TPdfJoin::Refused;
  }
  return TPdfJoin::Joined;
}
