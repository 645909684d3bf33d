#pragma once
// The text of a rendered PDF page as read back with Poppler (link PkgConfig::POPPLER_QT6).
#include <QRectF>
#include <QString>
#include <poppler/qt6/poppler-qt6.h>

#include <memory>

// The PDF's glyph-to-text map may name a CJK radical in place of the ideograph drawn with the
// same glyph: Kangxi radicals fold back under NFKC, and 页 needs its own entry.
inline QString PdfPageText(Poppler::Document& doc, int page) {
    std::unique_ptr<Poppler::Page> p = doc.page(page);
    if (!p)
        return {};
    QString t = p->text(QRectF()).normalized(QString::NormalizationForm_KC);
    t.replace(QChar(0x2EDA), QChar(0x9875));
    return t;
}
