#include "onvif/onvifptz.h"

#include "onvif/onvifdevice.h"
#include "onvif/onvifquery.h"
#include "onvif/onvifrequest.h"
#include "onvif/onvifsoap.h"

namespace {

constexpr int kTimeoutMs = 1500;
constexpr int kPresetsTimeoutMs = 3500;

// General notation, at most six significant digits: 0.5, 1, -0.25.
QString number(double value) { return QString::number(value, 'g', 6); }

}  // namespace

OnvifPtz::OnvifPtz(OnvifDevice* device) : QObject(device), device_(device) {}

bool OnvifPtz::send(const QString& name, const QStringList& args, const QString& flag) {
    const QByteArray body = OnvifSoap::fillTemplate(name, device_->securityHeader(), args);
    QByteArray data;
    return device_->checkData(device_->request()->post(device_->ptzAddr, body, kTimeoutMs), data, flag);
}

bool OnvifPtz::ptzControl(uchar type, const QString& profileToken, double x, double y, double z) {
    const bool zoomOnly = x == 0 && y == 0;
    switch (type) {
    case 1:
        return send(QStringLiteral("PtzAbsoluteMove"), {profileToken, number(x), number(y), number(z)},
                    QStringLiteral("云台绝对移动"));
    case 2:
        if (zoomOnly)
            return send(QStringLiteral("PtzRelativeMoveZoom"), {profileToken, number(z)},
                        QStringLiteral("云台相对焦距"));
        return send(QStringLiteral("PtzRelativeMove"), {profileToken, number(x), number(y)},
                    QStringLiteral("云台相对移动"));
    case 3:
        if (zoomOnly)
            return send(QStringLiteral("PtzContinuousMoveZoom"), {profileToken, number(z)},
                        QStringLiteral("云台连续焦距"));
        return send(QStringLiteral("PtzContinuousMove"), {profileToken, number(x), number(y)},
                    QStringLiteral("云台连续移动"));
    default:
        return send(QStringLiteral("PtzStop"), {profileToken}, QStringLiteral("云台停止移动"));
    }
}

bool OnvifPtz::ptzPreset(uchar type, const QString& profileToken, const QString& presetToken,
                         const QString& presetName) {
    switch (type) {
    case 0:
        return send(QStringLiteral("PtzGotoPreset"), {profileToken, presetToken}, QStringLiteral("调用预置位"));
    case 1:
        if (presetToken.isEmpty())
            return send(QStringLiteral("PtzSetPreset"), {profileToken, presetName}, QStringLiteral("添加预置位"));
        return send(QStringLiteral("PtzSetPreset2"), {profileToken, presetToken, presetName},
                    QStringLiteral("添加预置位"));
    case 2:
        return send(QStringLiteral("PtzRemovePreset"), {profileToken, presetToken}, QStringLiteral("删除预置位"));
    case 3:
        return send(QStringLiteral("PtzGotoHomePosition"), {profileToken}, QStringLiteral("调用起始位"));
    case 4:
        return send(QStringLiteral("PtzSetHomePosition"), {profileToken}, QStringLiteral("设置起始位"));
    default:
        return false;
    }
}

QList<OnvifPresetInfo> OnvifPtz::getPresets(const QString& profileToken) {
    if (device_->ptzAddr.isEmpty()) return {};
    const QByteArray body =
        OnvifSoap::fillTemplate(QStringLiteral("PtzGetPresets"), device_->securityHeader(), {profileToken});
    QByteArray data;
    if (!device_->checkData(device_->request()->post(device_->ptzAddr, body, kPresetsTimeoutMs), data,
                            QStringLiteral("获取预置位")))
        return {};
    OnvifQuery query;
    if (!query.setData(data)) return {};
    return query.parsePresets();
}
