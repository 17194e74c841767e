#include "QuillonPrintPdfJoin.h"

#include <QFile>
#include <QIODevice>
#include <memory>
#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

struct TTargetFailed {};
struct TStopped {};

// Hands the written PDF on to Target, asking Going after every few megabytes.
class TTargetPipeline : public Pipeline {
public:
  TTargetPipeline(QIODevice& Target, const std::function<bool()>& Going)
      : Pipeline("join target", nullptr), fTarget(Target), fGoing(Going) {}

  void write(unsigned char const* Data, size_t Length) override {
    if (fTarget.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Length)) !=
        static_cast<qint64>(Length))
      throw TTargetFailed();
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
  size_t fUnasked = 0;
};

// A part read without recovery or printed warnings. Its file is opened only while it is read: a long document has
// many parts, whose stream data is read again when the joined file is written.
std::unique_ptr<QPDF> OpenPart(const QString& File) {
  auto part = std::make_unique<QPDF>();
  part->setSuppressWarnings(true);
  part->setAttemptRecovery(false);
  auto source = std::make_shared<ClosedFileInputSource>(QFile::encodeName(File).constData());
  source->stayOpen(true);
  part->processInputSource(source);
  source->stayOpen(false);
  return part;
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
                      QString& Why, const std::function<bool()>& Going) {
  if (Parts.empty()) {
    Why = QStringLiteral("no part to join");
    return TPdfJoin::Refused;
  }
  std::vector<std::unique_ptr<QPDF>> parts;
  try {
    for (const QString& file : Parts) {
      parts.push_back(OpenPart(file));
      if (parts.size() > 1)
        for (const QPDFObjectHandle& page : parts.back()->getAllPages())
          parts.front()->addPage(page, false);
      if (const QString warning = FirstWarning(parts); !warning.isEmpty()) {
        Why = warning;
        return TPdfJoin::Refused;
      }
      if (Going && !Going())
        return TPdfJoin::Stopped;
    }
    QPDF& joined = *parts.front();
    joined.getTrailer().replaceKey(
        "/Info", joined.makeIndirectObject(QPDFObjectHandle::parse("<<\n" + Information.toStdString() + ">>")));
    TTargetPipeline target(Target, Going);
    QPDFWriter writer(joined);
    writer.setOutputPipeline(&target);
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
    if (const QString warning = FirstWarning(parts); !warning.isEmpty()) {
      Why = warning;
      return TPdfJoin::Refused;
    }
  } catch (const TTargetFailed&) {
    Why = Target.errorString();
    return TPdfJoin::Failed;
  } catch (const TStopped&) {
    return TPdfJoin::Stopped;
  } catch (const std::exception& e) {
    Why = QString::fromLocal8Bit(e.what());
    return TPdfJoin::Refused;
  }
  return TPdfJoin::Joined;
}
