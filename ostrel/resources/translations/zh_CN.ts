<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>FrmMismatch</name>
    <message>
        <source>It is detected that your tool has compatibility issues with some devices, please check for updates.</source>
        <translation>检测到您的工具与部分设备存在兼容性问题，请检查更新。</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>检查更新</translation>
    </message>
</context>
<context>
    <name>FrmRecordConfig</name>
    <message>
        <source>Record Storage Configuration</source>
        <translation>录像存储配置</translation>
    </message>
    <message>
        <source>Storage Configuration</source>
        <translation>存储配置</translation>
    </message>
    <message>
        <source>When the storage space is full</source>
        <translation>存储空间已满时</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>停止录像</translation>
    </message>
    <message>
        <source>Override</source>
        <translation>覆盖</translation>
    </message>
    <message>
        <source>Record Configuration</source>
        <translation>录像配置</translation>
    </message>
    <message>
        <source>Single File Time</source>
        <translation>单个文件时长</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>分钟</translation>
    </message>
    <message>
        <source>Stream Type</source>
        <translation>码流类型</translation>
    </message>
    <message>
        <source>Main Stream</source>
        <translation>主码流</translation>
    </message>
    <message>
        <source>Extra Stream</source>
        <translation>子码流</translation>
    </message>
    <message>
        <source>Record Audio</source>
        <translation>录制音频</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Save Success</source>
        <translation>保存成功</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Save Failed!</source>
        <translation>保存失败！</translation>
    </message>
</context>
<context>
    <name>FrmUpgrade</name>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Ostrel</source>
        <translation>Ostrel</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Are you sure you want to abort the upgrade ?</source>
        <translation>确定要中止升级吗？</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>下载失败！</translation>
    </message>
</context>
<context>
    <name>IPCHelper</name>
    <message>
        <source>Default</source>
        <translation>默认组</translation>
    </message>
    <message>
        <source>ConnectSucceed</source>
        <translation>连接成功</translation>
    </message>
    <message>
        <source>NoChannelService</source>
        <translation>无通道服务</translation>
    </message>
    <message>
        <source>ExceedConnLimit</source>
        <translation>超出连接数限制</translation>
    </message>
    <message>
        <source>AuthFail</source>
        <translation>认证失败</translation>
    </message>
    <message>
        <source>ConnectTimeout</source>
        <translation>连接超时</translation>
    </message>
    <message>
        <source>MasterDisconnect</source>
        <translation>主动断开</translation>
    </message>
    <message>
        <source>AbnormalDisconnect</source>
        <translation>异常断开</translation>
    </message>
    <message>
        <source>NoMemory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>DeviceUpgrading</source>
        <translation>设备升级中</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>连接中</translation>
    </message>
</context>
<context>
    <name>VersionNotice</name>
    <message>
        <source>Check for Updates</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>Check for updates fail!</source>
        <translation>检查更新失败！</translation>
    </message>
    <message>
        <source>This is the lastest version.</source>
        <translation>当前已是最新版本。</translation>
    </message>
    <message>
        <source>Ostrel</source>
        <translation>Ostrel</translation>
    </message>
    <message>
        <source>A new version has been detected. Do you want to upgrade ?</source>
        <translation>检测到新版本，是否升级？</translation>
    </message>
</context>
</TS>
