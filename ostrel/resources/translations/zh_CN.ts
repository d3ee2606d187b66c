<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>FrmAbout</name>
    <message>
        <source>Check for Updates</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>Open Source Software Licenses</source>
        <translation>开源软件许可</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
</context>
<context>
    <name>FrmAlarmConfig</name>
    <message>
        <source>Alarm Config</source>
        <translation>报警配置</translation>
    </message>
    <message>
        <source>Show Alarm Status </source>
        <translation>显示报警状态 </translation>
    </message>
    <message>
        <source>( Effective immediately )</source>
        <translation>（ 立即生效 ）</translation>
    </message>
    <message>
        <source>Alarm Popup</source>
        <translation>报警弹窗</translation>
    </message>
    <message>
        <source>( The next alarm takes effect )</source>
        <translation>（ 下次报警生效 ）</translation>
    </message>
</context>
<context>
    <name>FrmConfig</name>
    <message>
        <source>Primary Config</source>
        <translation>基本配置</translation>
    </message>
    <message>
        <source>Path Config</source>
        <translation>路径配置</translation>
    </message>
    <message>
        <source>Time Config</source>
        <translation>时间配置</translation>
    </message>
    <message>
        <source>Alarm Config</source>
        <translation>报警配置</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Save Failed!</source>
        <translation>保存失败！</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Save Success</source>
        <translation>保存成功</translation>
    </message>
</context>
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
    <name>FrmPathConfig</name>
    <message>
        <source>Record Save Path</source>
        <translation>录像保存路径</translation>
    </message>
    <message>
        <source>Set Record Path</source>
        <translation>设置录像路径</translation>
    </message>
    <message>
        <source>Browse Record Path</source>
        <translation>浏览录像路径</translation>
    </message>
    <message>
        <source>Snapshot Save Path</source>
        <translation>抓图保存路径</translation>
    </message>
    <message>
        <source>Set Snapshot Path</source>
        <translation>设置抓图路径</translation>
    </message>
    <message>
        <source>Browse Snapshot Path</source>
        <translation>浏览抓图路径</translation>
    </message>
    <message>
        <source>Record Path</source>
        <translation>录像路径</translation>
    </message>
    <message>
        <source>Snapshot Path</source>
        <translation>抓图路径</translation>
    </message>
</context>
<context>
    <name>FrmPrimaryConfig</name>
    <message>
        <source>Top Left</source>
        <translation>左上</translation>
    </message>
    <message>
        <source>Top Right</source>
        <translation>右上</translation>
    </message>
    <message>
        <source>Bottom Left</source>
        <translation>左下</translation>
    </message>
    <message>
        <source>Bottom Right</source>
        <translation>右下</translation>
    </message>
    <message>
        <source>( Restart to take effect )</source>
        <translation>（ 重启后生效 ）</translation>
    </message>
    <message>
        <source>( Effective immediately )</source>
        <translation>（ 立即生效 ）</translation>
    </message>
    <message>
        <source>Auto Search Device</source>
        <translation>自动搜索设备</translation>
    </message>
    <message>
        <source>Enable Broadcast Search</source>
        <translation>启用广播搜索</translation>
    </message>
    <message>
        <source>Enable Hardware Acceleration</source>
        <translation>启用硬件加速</translation>
    </message>
    <message>
        <source>( If the graphics card is powerful, enabling it can reduce the load on the host; otherwise, it&apos;s not recommended )</source>
        <translation>（ 显卡性能较强时，启用可降低主机负载；否则不建议启用 ）</translation>
    </message>
    <message>
        <source>Auto Check Upgrade</source>
        <translation>自动检查升级</translation>
    </message>
    <message>
        <source>Auto Check IPC Upgrade</source>
        <translation>自动检查 IPC 升级</translation>
    </message>
    <message>
        <source>Network Segment Adaption</source>
        <translation>网段自适应</translation>
    </message>
    <message>
        <source>( When a device is added, the IP address of the device is automatically modified to the native network segment when the connection fails )</source>
        <translation>（ 添加设备时，若连接失败，自动将设备的 IP 地址修改到本机网段 ）</translation>
    </message>
    <message>
        <source>Run On Startup</source>
        <translation>开机启动</translation>
    </message>
    <message>
        <source>Video Preview Status Position</source>
        <translation>视频预览状态位置</translation>
    </message>
    <message>
        <source>( Status indicator position for intercom, recording, alarm, etc. )</source>
        <translation>（ 对讲、录像、报警等状态指示的位置 ）</translation>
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
    <name>FrmTimeConfig</name>
    <message>
        <source>Patrol Interval</source>
        <translation>轮巡间隔</translation>
    </message>
    <message>
        <source>(5 - 3600) Second</source>
        <translation>(5 - 3600) 秒</translation>
    </message>
    <message>
        <source>( The next patrol takes effect )</source>
        <translation>（ 下次轮巡生效 ）</translation>
    </message>
    <message>
        <source>Reconnect Interval</source>
        <translation>重连间隔</translation>
    </message>
    <message>
        <source>(5 - 300) Second</source>
        <translation>(5 - 300) 秒</translation>
    </message>
    <message>
        <source>( Restart to take effect )</source>
        <translation>（ 重启后生效 ）</translation>
    </message>
    <message>
        <source>Record Save Interval</source>
        <translation>录像保存间隔</translation>
    </message>
    <message>
        <source>(15 - 60) Minute</source>
        <translation>(15 - 60) 分钟</translation>
    </message>
    <message>
        <source>( Effective immediately )</source>
        <translation>（ 立即生效 ）</translation>
    </message>
    <message>
        <source>Synchronization System Time</source>
        <translation>同步系统时间</translation>
    </message>
    <message>
        <source>Synchronization Interval</source>
        <translation>同步间隔</translation>
    </message>
    <message>
        <source>(2 - 86400) Second</source>
        <translation>(2 - 86400) 秒</translation>
    </message>
    <message>
        <source>Maximun time error permitted</source>
        <translation>允许的最大时间误差</translation>
    </message>
    <message>
        <source>(2 - 300) Second</source>
        <translation>(2 - 300) 秒</translation>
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
