#include "bannerwidget.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

#include "helper/quihelper.h"

namespace {

// Button name endings, tested in this order: a click on a button whose name
// ends with `ending` shows `icon` and replaces every `from` by `to`.
struct Toggle {
    const char* ending;
    const char* icon;
    const char* from;
    const char* to;
};
const Toggle kToggles[] = {
    {"btnTalk", ":/primary/mic-close.svg", "Talk", "TalkMuted"},
    {"TalkMuted", ":/primary/mic.svg", "TalkMuted", "Talk"},
    {"btnSound", ":/primary/close_volume.svg", "Sound", "Muted"},
    {"btnMuted", ":/primary/volume.svg", "Muted", "Sound"},
};

}  // namespace

BannerWidget::BannerWidget(QWidget* parent) : QWidget(parent), label_(new QLabel(this)) {
    setAttribute(Qt::WA_StyledBackground);
    initButton();
    initStyle();
}

BannerWidget::~BannerWidget() = default;

BannerPara BannerWidget::getBannerPara() const { return bannerPara_; }

void BannerWidget::btnClicked() {
    auto* button = qobject_cast<QPushButton*>(sender());
    if (button == nullptr) return;
    QString name = button->objectName();
    for (const Toggle& t : kToggles) {
        if (!name.endsWith(QLatin1String(t.ending))) continue;
        QUIHelper::setSvgIcon(button, QLatin1String(t.icon));
        name.replace(QLatin1String(t.from), QLatin1String(t.to));
        button->setObjectName(name);
        break;
    }
    emit btnClicked(name);
}

void BannerWidget::receivePlayFinsh() {
    changeStatus(QStringLiteral("Muted"), QStringLiteral("Sound"), QStringLiteral(":/primary/volume.svg"));
}

void BannerWidget::receiveMuted(bool muted) {
    if (muted)
        changeStatus(QStringLiteral("Sound"), QStringLiteral("Muted"), QStringLiteral(":/primary/close_volume.svg"));
    else
        changeStatus(QStringLiteral("Muted"), QStringLiteral("Sound"), QStringLiteral(":/primary/volume.svg"));
}

void BannerWidget::recorderStateChanged(RecorderState, QString) { label_->setText(info_); }

void BannerWidget::setBannerPara(BannerPara bannerPara) { bannerPara_ = bannerPara; }

void BannerWidget::initButton() {
    const BannerPara& p = bannerPara_;
    if (p.icons.size() != p.names.size()) return;
    qDeleteAll(buttons_);
    buttons_.clear();
    delete layout();

    const bool column = p.position == 2 || p.position == 3;
    QBoxLayout* box = nullptr;
    if (column) {
        box = new QVBoxLayout;
        box->addStretch();
        label_->hide();
    } else {
        box = new QHBoxLayout;
        box->addWidget(label_);
        label_->show();
    }
    box->setContentsMargins(p.margins);
    box->setSpacing(p.spacing);
    setLayout(box);

    for (int i = 0; i < p.names.size(); ++i) {
        auto* button = new QPushButton(this);
        connect(button, &QPushButton::clicked, this, qOverload<>(&BannerWidget::btnClicked));
        button->setObjectName(p.names.at(i));
        // Callers keep the lists parallel; a short tips list leaves tips empty.
        button->setToolTip(p.tips.value(i));
        if (column) {
            button->setFixedHeight(20);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        } else {
            button->setFixedWidth(20);
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        }
        button->setFocusPolicy(Qt::NoFocus);
        QUIHelper::setSvgIcon(static_cast<QAbstractButton*>(button), p.icons.at(i));
        box->addWidget(button);
        buttons_.append(button);
    }
}

void BannerWidget::initStyle() {
    const BannerPara& p = bannerPara_;
    const QString background = QStringLiteral("rgba(%1,%2,%3,%4)")
                                   .arg(p.bgColor.red())
                                   .arg(p.bgColor.green())
                                   .arg(p.bgColor.blue())
                                   .arg(p.bgAlpha);
    QStringList rules;
    rules << QStringLiteral("#bannerWidget{background:%1;border:none;}").arg(background);
    rules << QStringLiteral("QLabel{margin:0px;padding:0px;}");
    rules << QStringLiteral("QPushButton,QLabel{color:%1;}").arg(p.textColor.name());
    rules << QStringLiteral("QPushButton:pressed{color:%1;}").arg(p.pressColor.name());
    rules << QStringLiteral("QPushButton{border:none;padding:0px;background:rgba(0,0,0,0);}");
    setProperty("form", QStringLiteral("banner"));
    setStyleSheet(rules.join(QString()));
}

void BannerWidget::showInfo(QString text) {
    info_ = text;
    label_->setText(text);
}

void BannerWidget::changeStatus(QString objNameSrc, QString objNameDst, QString icon) {
    for (QPushButton* button : qAsConst(buttons_)) {
        if (!button->objectName().endsWith(objNameSrc)) continue;
        button->setObjectName(button->objectName().replace(objNameSrc, objNameDst));
        QUIHelper::setSvgIcon(static_cast<QAbstractButton*>(button), icon);
        return;
    }
}
