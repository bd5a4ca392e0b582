/*
 * Builds two dialogs in code and returns them without showing them. The widgets inside have their
 * dialog as parent, so deleting the dialog frees them too. The licence button of the first dialog
 * creates the second, runs it modally on top and deletes it afterwards. In both, the Close button
 * reaches reject through the button box's rejected signal.
 */
#include "ui/aboutdialog.h"

#include "i18n/i18n.h"
#include "i18n/makertexts.h"
#include "ui/licencetext.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QDialog *makeAboutDialog(QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(i18n::tr("Giới thiệu"));
    auto *layout = new QVBoxLayout(dialog);
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;

    auto *logo = new QLabel(dialog);
    logo->setObjectName(QStringLiteral("logo"));
    // The pixmap is null when the resource cannot be loaded; the label then stays empty and the
    // rest of the dialog still works.
    const QPixmap artwork(QStringLiteral(":/logo.png"));
    if (!artwork.isNull())
        logo->setPixmap(artwork.scaledToWidth(320, Qt::SmoothTransformation));
    logo->setAlignment(centred);
    layout->addWidget(logo);

    const QString host = QLatin1String(i18n::kMakerWeb);
    auto *text = new QLabel(dialog);
    text->setObjectName(QStringLiteral("about"));
    text->setAlignment(centred);
    text->setOpenExternalLinks(true);
    // The label reads this as HTML, hence the escaping of the translated texts. One arg call takes
    // all five values, so a percent sign followed by a digit inside a value is not taken for a
    // placeholder; %4 is filled in twice.
    text->setText(
        QStringLiteral("<h3>%1 — v%2</h3><p>%3</p><p>Website: <a style='color:#ff5148' "
                       "href='https://%4'>%4</a><br>Hotline: <b>%5</b></p>")
            .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                 i18n::tr(i18n::kMakerTagline).toHtmlEscaped(), host, QLatin1String(i18n::kMakerHotline)) +
        QStringLiteral("<p style='color:#999'>") +
        i18n::tr("Phát triển bằng Qt %1 (giấy phép LGPL v3).").arg(QLatin1String(qVersion())).toHtmlEscaped() +
        QStringLiteral("</p>"));
    layout->addWidget(text);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // A button with ActionRole triggers neither accepted nor rejected, so the About dialog stays
    // open behind the notice.
    QPushButton *licence = buttons->addButton(i18n::tr("Bản quyền"), QDialogButtonBox::ActionRole);
    QObject::connect(licence, &QPushButton::clicked, dialog, [dialog] {
        QDialog *notice = makeLicenceDialog(dialog);
        notice->exec();
        // exec returns once the notice is closed. Without the delete, each click would leave
        // another hidden child until the About dialog itself goes.
        delete notice;
    });
    layout->addWidget(buttons);
    return dialog;
}

QDialog *makeLicenceDialog(QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(i18n::tr("Bản quyền"));
    auto *layout = new QVBoxLayout(dialog);
    auto *notice = new QPlainTextEdit(QString::fromUtf8(kLicenceNotice), dialog);
    notice->setReadOnly(true);
    // Written left to right, also under a right-to-left interface.
    notice->setLayoutDirection(Qt::LeftToRight);
    layout->addWidget(notice);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(620, 560);
    return dialog;
}
