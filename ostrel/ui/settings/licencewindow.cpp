#include "licencewindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "tarvlog/logger.h"

namespace {

// Far beyond the texts we ship; a larger file is not ours.
constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

}  // namespace

LicenceWindow::LicenceWindow(const QString &path, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LicenceWindow"));
    setWindowTitle(tr("Open Source Software Licenses"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 560);

    auto *column = new QVBoxLayout(this);
    text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("licenceText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(text, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    column->addWidget(buttons);

    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxBytes) {
        text->setPlainText(QString::fromUtf8(file.read(kMaxBytes)));
        loaded = true;
    } else {
        const QString why = file.isOpen() ? QStringLiteral("larger than %1 bytes").arg(kMaxBytes) : file.errorString();
        LOG_CWARNING("main").noquote() << "(about)" << QStringLiteral("licence texts %1 not shown: %2").arg(path, why);
        text->setPlainText(tr("The licence texts cannot be read: %1").arg(path));
    }
}
