#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every error the program raises with a fixed English message.
class Exception : public std::exception {
public:
  explicit Exception(QString message);
  const QString& Message() const { return fMessage; }
  const char* what() const noexcept override { return fUtf8.constData(); }

private:
  QString fMessage;
  QByteArray fUtf8;
};

// A text that does not convert to the asked type ("'x' is not a valid integer value").
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// An index outside a list ("List index out of bounds (%d)").
class EListError : public Exception {
public:
  using Exception::Exception;
};

// A value outside the range of its type ("Range check error").
class ERangeError : public Exception {
public:
  using Exception::Exception;
};

// A text reader that meets input it cannot read ("%s on line %d").
class EParserError : public Exception {
public:
  using Exception::Exception;
};

// A file or folder that cannot be created, written or read.
class EInOutError : public Exception {
public:
  using Exception::Exception;
};

// Raises EListError with "List index out of bounds (%d)" unless 0 <= index < count.
void CheckListIndex(qsizetype index, qsizetype count);
