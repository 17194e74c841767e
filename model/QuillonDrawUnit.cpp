#include "QuillonDrawUnit.h"

const std::array<QString, 6> FontNames{
    QStringLiteral("Segoe UI"), QStringLiteral("Calibri"), QStringLiteral("Calibri"),
    QStringLiteral("Arial"),    QStringLiteral("Arial"),   QStringLiteral("Times New Roman"),
};

const std::array<QString, 6> LightFontNames{
    QStringLiteral("Segoe UI Light"), QStringLiteral("Calibri Light"), QStringLiteral("Calibri"),
    QStringLiteral("Arial Light"),    QStringLiteral("Arial"),         QStringLiteral("Times New Roman"),
};
