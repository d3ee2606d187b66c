<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>FrmMismatch</name>
    <message>
        <source>It is detected that your tool has compatibility issues with some devices, please check for updates.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FrmRecordConfig</name>
    <message>
        <source>Record Storage Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Storage Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When the storage space is full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Override</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single File Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main Stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extra Stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Failed!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FrmUpgrade</name>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ostrel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to abort the upgrade ?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IPCHelper</name>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ConnectSucceed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NoChannelService</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ExceedConnLimit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AuthFail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ConnectTimeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MasterDisconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AbnormalDisconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NoMemory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DeviceUpgrading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VersionNotice</name>
    <message>
        <source>Check for Updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for updates fail!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is the lastest version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ostrel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version has been detected. Do you want to upgrade ?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
