#pragma once

#include <QTranslator>

namespace i18n {

// Gives Qt's standard dialog buttons the interface language's words.
class StandardButtons : public QTranslator
{
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    // The translated word for one of Qt's seven button texts; a null string for anything else,
    // so Qt keeps its own text.
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    // Always consulted.
    bool isEmpty() const override { return false; }
};

} // namespace i18n
