<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>FrmDeviceTree</name>
    <message>
        <source>NewGroupName</source>
        <translation>New group</translation>
    </message>
</context>
<context>
    <name>FrmLocalLogin</name>
    <message>
        <source>UserName</source>
        <translation>User name</translation>
    </message>
</context>
<context>
    <name>FrmPassword</name>
    <message>
        <source>UserName</source>
        <translation>User name</translation>
    </message>
</context>
<context>
    <name>FrmVideoPanel</name>
    <message>
        <source>DeviceOffline</source>
        <translation>Device offline</translation>
    </message>
    <message>
        <source>OpenVideoFail</source>
        <translation>Could not open the video</translation>
    </message>
</context>
<context>
    <name>FrmVideoPanelToolClass</name>
    <message>
        <source>FullScreen</source>
        <translation>Full screen</translation>
    </message>
</context>
<context>
    <name>FrmVideoWidget</name>
    <message>
        <source>DeviceOffline</source>
        <translation>Device offline</translation>
    </message>
</context>
<context>
    <name>FrmVod</name>
    <message>
        <source>DeviceOffline</source>
        <translation>Device offline</translation>
    </message>
    <message>
        <source>ExceedConnLimit</source>
        <translation>Connection limit reached</translation>
    </message>
</context>
<context>
    <name>FrmVodDownload</name>
    <message>
        <source>ExceedConnLimit</source>
        <translation>Connection limit reached</translation>
    </message>
</context>
<context>
    <name>IPCHelper</name>
    <message>
        <source>ConnectSucceed</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>NoChannelService</source>
        <translation>No channel service</translation>
    </message>
    <message>
        <source>ExceedConnLimit</source>
        <translation>Connection limit reached</translation>
    </message>
    <message>
        <source>AuthFail</source>
        <translation>Authentication failed</translation>
    </message>
    <message>
        <source>ConnectTimeout</source>
        <translation>Connection timed out</translation>
    </message>
    <message>
        <source>MasterDisconnect</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>AbnormalDisconnect</source>
        <translation>Connection lost</translation>
    </message>
    <message>
        <source>NoMemory</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>DeviceUpgrading</source>
        <translation>Device upgrading</translation>
    </message>
</context>
<context>
    <name>IPCUpgradeWorker</name>
    <message>
        <source>FirmUpRequest</source>
        <translation>Requesting the upgrade</translation>
    </message>
    <message>
        <source>FirmUpRequestFail</source>
        <translation>The upgrade request failed</translation>
    </message>
    <message>
        <source>RequestUploadData</source>
        <translation>Requesting the upload</translation>
    </message>
    <message>
        <source>StartUploadDataFail</source>
        <translation>The upload could not start</translation>
    </message>
    <message>
        <source>StartUploadData</source>
        <translation>Uploading</translation>
    </message>
    <message>
        <source>UploadSuccess</source>
        <translation>Upload finished</translation>
    </message>
    <message>
        <source>UploadFail</source>
        <translation>Upload failed</translation>
    </message>
    <message>
        <source>VerifyDataFail</source>
        <translation>Verifying the file failed</translation>
    </message>
    <message>
        <source>RequestBurnData</source>
        <translation>Requesting the write</translation>
    </message>
    <message>
        <source>BurnRequestFail</source>
        <translation>The write request failed</translation>
    </message>
    <message>
        <source>StartBurnData</source>
        <translation>Writing the firmware</translation>
    </message>
    <message>
        <source>BurnFinish</source>
        <translation>Firmware written</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>FileInvalid</source>
        <translation>The file is not valid</translation>
    </message>
    <message>
        <source>NoUpgradeVersion</source>
        <translation>No newer version</translation>
    </message>
    <message>
        <source>DownloadFailed</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>FileVersionInvalid</source>
        <translation>The file version is not valid</translation>
    </message>
</context>
<context>
    <name>RecordTableView</name>
    <message>
        <source>NoRecording</source>
        <translation>No recording</translation>
    </message>
</context>
</TS>
