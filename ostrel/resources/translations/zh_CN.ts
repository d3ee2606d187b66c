<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AddRecordTableModel</name>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>SN</source>
        <translation>序列号</translation>
    </message>
</context>
<context>
    <name>AddedTableModel</name>
    <message>
        <source>Device Name</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>分组</translation>
    </message>
    <message>
        <source>Device Type</source>
        <translation>设备类型</translation>
    </message>
    <message>
        <source>Device Model</source>
        <translation>设备型号</translation>
    </message>
    <message>
        <source>SN</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>Cloud ID</source>
        <translation>云 ID</translation>
    </message>
    <message>
        <source>Software Version</source>
        <translation>软件版本</translation>
    </message>
    <message>
        <source>Firmware Upgrade</source>
        <translation>固件升级</translation>
    </message>
    <message>
        <source>Network Status</source>
        <translation>网络状态</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>New version detected</source>
        <translation>检测到新版本</translation>
    </message>
    <message>
        <source>No upgrade version</source>
        <translation>无可升级版本</translation>
    </message>
    <message>
        <source>New version %1</source>
        <translation>新版本 %1</translation>
    </message>
</context>
<context>
    <name>AddedTableView</name>
    <message>
        <source>Edit</source>
        <translation>编辑</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>网络</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
</context>
<context>
    <name>DevUpTableModel</name>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>Device Type</source>
        <translation>设备类型</translation>
    </message>
    <message>
        <source>Device Model</source>
        <translation>设备型号</translation>
    </message>
    <message>
        <source>SN</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>Software Version</source>
        <translation>软件版本</translation>
    </message>
    <message>
        <source>Firmware Upgrade</source>
        <translation>固件升级</translation>
    </message>
    <message>
        <source>Network Status</source>
        <translation>网络状态</translation>
    </message>
</context>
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
    <name>FrmAddDevice</name>
    <message>
        <source>Add Device</source>
        <translation>添加设备</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>Device Type</source>
        <translation>设备类型</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>分组</translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Default password</source>
        <translation>默认密码</translation>
    </message>
    <message>
        <source>Please input device name!</source>
        <translation>请输入设备名称！</translation>
    </message>
    <message>
        <source>Please input available ip address!</source>
        <translation>请输入可用的 IP 地址！</translation>
    </message>
    <message>
        <source>Please input password!</source>
        <translation>请输入密码！</translation>
    </message>
    <message>
        <source>Device Already Exists!</source>
        <translation>设备已存在！</translation>
    </message>
</context>
<context>
    <name>FrmAddRecordDev</name>
    <message>
        <source>Add Record Device</source>
        <translation>添加录像设备</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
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
    <name>FrmDevEdit</name>
    <message>
        <source>Device Edit</source>
        <translation>编辑设备</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>分组</translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Default password</source>
        <translation>默认密码</translation>
    </message>
    <message>
        <source>Device Name Is Empty!</source>
        <translation>设备名称为空！</translation>
    </message>
    <message>
        <source>User Name Is Empty!</source>
        <translation>用户名为空！</translation>
    </message>
    <message>
        <source>Password Is Empty!</source>
        <translation>密码为空！</translation>
    </message>
</context>
<context>
    <name>FrmDevMgr</name>
    <message>
        <source>Alert</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Please Select Device!</source>
        <translation>请选择设备！</translation>
    </message>
    <message>
        <source>Searched Devices: %1</source>
        <translation>已搜索设备：%1</translation>
    </message>
    <message>
        <source>Added Devices: %1</source>
        <translation>已添加设备：%1</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>The maximum number of added devices has been reached!</source>
        <translation>已达到可添加设备的最大数量！</translation>
    </message>
    <message>
        <source>You can add up to %1 devices. Do you want to continue?</source>
        <translation>最多可添加 %1 台设备，是否继续？</translation>
    </message>
    <message>
        <source>Manually adding devices cannot be modified</source>
        <translation>手动添加的设备不能修改</translation>
    </message>
    <message>
        <source>Firmware Upgrade</source>
        <translation>固件升级</translation>
    </message>
</context>
<context>
    <name>FrmDevUpgrade</name>
    <message>
        <source>Upgrade Method</source>
        <translation>升级方式</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>检查</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>Upgrade File</source>
        <translation>升级文件</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>Firmware Upgrade</source>
        <translation>固件升级</translation>
    </message>
    <message>
        <source>Online Upgrade</source>
        <translation>在线升级</translation>
    </message>
    <message>
        <source>Local Upgrade</source>
        <translation>本地升级</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Please Select Device!</source>
        <translation>请选择设备！</translation>
    </message>
    <message>
        <source>Device Offline!</source>
        <translation>设备离线！</translation>
    </message>
    <message>
        <source>Upgrade File (*.rom *.update)</source>
        <translation>升级文件 (*.rom *.update)</translation>
    </message>
</context>
<context>
    <name>FrmDeviceTree</name>
    <message>
        <source>Default</source>
        <translation>默认组</translation>
    </message>
    <message>
        <source>Device List</source>
        <translation>设备列表</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Add Group</source>
        <translation>添加分组</translation>
    </message>
    <message>
        <source>Start All Preview</source>
        <translation>全部开始预览</translation>
    </message>
    <message>
        <source>Stop All Preview</source>
        <translation>全部停止预览</translation>
    </message>
    <message>
        <source>Start All Record</source>
        <translation>全部开始录像</translation>
    </message>
    <message>
        <source>Stop All Record</source>
        <translation>全部停止录像</translation>
    </message>
    <message>
        <source>Start Group Preview</source>
        <translation>分组开始预览</translation>
    </message>
    <message>
        <source>Stop Group Preview</source>
        <translation>分组停止预览</translation>
    </message>
    <message>
        <source>Start Group Record</source>
        <translation>分组开始录像</translation>
    </message>
    <message>
        <source>Stop Group Record</source>
        <translation>分组停止录像</translation>
    </message>
    <message>
        <source>Descending Order</source>
        <translation>降序</translation>
    </message>
    <message>
        <source>Ascending Order</source>
        <translation>升序</translation>
    </message>
    <message>
        <source>Rename Group</source>
        <translation>重命名分组</translation>
    </message>
    <message>
        <source>Delete Group</source>
        <translation>删除分组</translation>
    </message>
    <message>
        <source>Delete Device</source>
        <translation>删除设备</translation>
    </message>
    <message>
        <source>Reboot</source>
        <translation>重启</translation>
    </message>
    <message>
        <source>Factory Reset</source>
        <translation>恢复出厂设置</translation>
    </message>
    <message>
        <source>Please turn off the patrol first</source>
        <translation>请先关闭轮巡</translation>
    </message>
    <message>
        <source>NewGroupName</source>
        <translation>新建分组</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The group has been added!</source>
        <translation>该分组已添加！</translation>
    </message>
    <message>
        <source>Invalid group name!</source>
        <translation>无效的分组名称！</translation>
    </message>
    <message>
        <source>PTZ Control</source>
        <translation>云台控制</translation>
    </message>
    <message>
        <source>Please Select Device</source>
        <translation>请选择设备</translation>
    </message>
    <message>
        <source>Device Invalid</source>
        <translation>设备无效</translation>
    </message>
</context>
<context>
    <name>FrmDeviceTreeClass</name>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
</context>
<context>
    <name>FrmIpcPtz</name>
    <message>
        <source>PTZ Control</source>
        <translation>云台控制</translation>
    </message>
</context>
<context>
    <name>FrmLocalLogin</name>
    <message>
        <source>Remember Password</source>
        <translation>记住密码</translation>
    </message>
    <message>
        <source>Automatic Login</source>
        <translation>自动登录</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>UserName</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Username Password Empty!</source>
        <translation>用户名或密码为空！</translation>
    </message>
    <message>
        <source>Invalid Credentials</source>
        <translation>用户名或密码错误</translation>
    </message>
</context>
<context>
    <name>FrmLogin</name>
    <message>
        <source>Ostrel</source>
        <translation>Ostrel</translation>
    </message>
    <message>
        <source>Local User Login</source>
        <translation>本地用户登录</translation>
    </message>
    <message>
        <source>Platform User Login</source>
        <translation>平台用户登录</translation>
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
    <name>FrmNetConf</name>
    <message>
        <source>Network Configure</source>
        <translation>网络配置</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>Subnet Mask</source>
        <translation>子网掩码</translation>
    </message>
    <message>
        <source>Default Gateway</source>
        <translation>默认网关</translation>
    </message>
    <message>
        <source>Domain Server</source>
        <translation>域名服务器</translation>
    </message>
    <message>
        <source>Invalid IP Address!</source>
        <translation>无效的 IP 地址！</translation>
    </message>
    <message>
        <source>Invalid Subnet Mask!</source>
        <translation>无效的子网掩码！</translation>
    </message>
    <message>
        <source>Invalid Gateway!</source>
        <translation>无效的网关！</translation>
    </message>
    <message>
        <source>Invalid Domain Server!</source>
        <translation>无效的域名服务器！</translation>
    </message>
    <message>
        <source>IP Address and Gateway Conflict!</source>
        <translation>IP 地址与网关冲突！</translation>
    </message>
</context>
<context>
    <name>FrmPassword</name>
    <message>
        <source>UserName</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Old Password</source>
        <translation>旧密码</translation>
    </message>
    <message>
        <source>New Password</source>
        <translation>新密码</translation>
    </message>
    <message>
        <source>Verify Password</source>
        <translation>确认密码</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Change User Password</source>
        <translation>修改用户密码</translation>
    </message>
    <message>
        <source>Password Empty!</source>
        <translation>密码为空！</translation>
    </message>
    <message>
        <source>Old Password Error!</source>
        <translation>旧密码错误！</translation>
    </message>
    <message>
        <source>Verify Password Error!</source>
        <translation>两次输入的密码不一致！</translation>
    </message>
    <message>
        <source>The New And Old Password Are The Same!</source>
        <translation>新密码与旧密码相同！</translation>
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
    <name>FrmPlatformLogin</name>
    <message>
        <source>Remember Password</source>
        <translation>记住密码</translation>
    </message>
    <message>
        <source>Automatic Login</source>
        <translation>自动登录</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Phone Number</source>
        <translation>手机号码</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>邮箱</translation>
    </message>
    <message>
        <source>No Region Selected</source>
        <translation>未选择地区</translation>
    </message>
    <message>
        <source>Region Invalid</source>
        <translation>地区无效</translation>
    </message>
    <message>
        <source>Username Password Empty!</source>
        <translation>用户名或密码为空！</translation>
    </message>
    <message>
        <source>Password Length: 6-12 Characters</source>
        <translation>密码长度：6-12 个字符</translation>
    </message>
    <message>
        <source>Logging In...</source>
        <translation>正在登录...</translation>
    </message>
    <message>
        <source>Query Region Timeout</source>
        <translation>查询地区超时</translation>
    </message>
    <message>
        <source>Network Error</source>
        <translation>网络错误</translation>
    </message>
    <message>
        <source>Too Many Requests</source>
        <translation>请求过于频繁</translation>
    </message>
    <message>
        <source>Query Region Failed (%1)</source>
        <translation>查询地区失败 (%1)</translation>
    </message>
    <message>
        <source>Authentication Mismatch</source>
        <translation>认证方式不匹配</translation>
    </message>
    <message>
        <source>Incorrect Password</source>
        <translation>密码错误</translation>
    </message>
    <message>
        <source>Account Locked</source>
        <translation>账号已锁定</translation>
    </message>
    <message>
        <source>Account Disabled</source>
        <translation>账号已停用</translation>
    </message>
    <message>
        <source>Invalid Credentials</source>
        <translation>用户名或密码错误</translation>
    </message>
    <message>
        <source>User Not Found</source>
        <translation>用户不存在</translation>
    </message>
    <message>
        <source>Phone Mismatch</source>
        <translation>手机号码不匹配</translation>
    </message>
    <message>
        <source>User Limit Exceeded</source>
        <translation>用户数超出限制</translation>
    </message>
    <message>
        <source>Login Timeout</source>
        <translation>登录超时</translation>
    </message>
    <message>
        <source>Login Failed (%1)</source>
        <translation>登录失败 (%1)</translation>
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
    <name>FrmRecordSchedule</name>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>配置</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Record Time</source>
        <translation>录像时间</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>星期一</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>星期二</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>星期三</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>星期四</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>星期五</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>星期六</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>星期日</translation>
    </message>
    <message>
        <source>Hold down the Ctrl key to select more, press Ctrl+A to select all.</source>
        <translation>按住 Ctrl 键可多选，按 Ctrl+A 全选。</translation>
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
    <message>
        <source>No disk has been set yet!</source>
        <translation>尚未设置磁盘！</translation>
    </message>
    <message>
        <source>No time has been set yet!</source>
        <translation>尚未设置时间！</translation>
    </message>
    <message>
        <source>Record Schedule</source>
        <translation>录像计划</translation>
    </message>
    <message>
        <source>The video record has been stopped.</source>
        <translation>录像已停止。</translation>
    </message>
</context>
<context>
    <name>FrmSelectGroup</name>
    <message>
        <source>Group Name</source>
        <translation>分组名称</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Select Group</source>
        <translation>选择分组</translation>
    </message>
</context>
<context>
    <name>FrmSnapshot</name>
    <message>
        <source>Snapshot</source>
        <translation>抓图</translation>
    </message>
</context>
<context>
    <name>FrmSnapshotClass</name>
    <message>
        <source>Open Directory</source>
        <translation>打开目录</translation>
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
    <name>FrmVerifyPwd</name>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Verify Password</source>
        <translation>验证密码</translation>
    </message>
    <message>
        <source>Password Empty!</source>
        <translation>密码为空！</translation>
    </message>
    <message>
        <source>Verify Password Error!</source>
        <translation>密码验证失败！</translation>
    </message>
</context>
<context>
    <name>FrmVideoPanel</name>
    <message>
        <source>DeviceOffline</source>
        <translation>设备离线</translation>
    </message>
    <message>
        <source>The number of viewers exceeds the maximum limit</source>
        <translation>观看人数超过最大限制</translation>
    </message>
    <message>
        <source>OpenVideoFail</source>
        <translation>打开视频失败</translation>
    </message>
    <message>
        <source>Please turn off the patrol first</source>
        <translation>请先关闭轮巡</translation>
    </message>
</context>
<context>
    <name>FrmVideoPanelTool</name>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>Press the key &apos;ESC&apos; to exit the full screen</source>
        <translation>按 ESC 键退出全屏</translation>
    </message>
</context>
<context>
    <name>FrmVideoPanelToolClass</name>
    <message>
        <source>FullScreen</source>
        <translation>全屏</translation>
    </message>
    <message>
        <source>Custom Display</source>
        <translation>自定义显示</translation>
    </message>
    <message>
        <source>Paved Display</source>
        <translation>铺满显示</translation>
    </message>
    <message>
        <source>Stop All</source>
        <translation>全部停止</translation>
    </message>
    <message>
        <source>Start Patrol</source>
        <translation>开始轮巡</translation>
    </message>
    <message>
        <source>Stop Patrol</source>
        <translation>停止轮巡</translation>
    </message>
    <message>
        <source>Previous Page</source>
        <translation>上一页</translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation>下一页</translation>
    </message>
</context>
<context>
    <name>FrmVideoSystem</name>
    <message>
        <source>More</source>
        <translation>更多</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Video Preview</source>
        <translation>视频预览</translation>
    </message>
    <message>
        <source>Device Manage</source>
        <translation>设备管理</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>录像回放</translation>
    </message>
    <message>
        <source>Record Schedule</source>
        <translation>录像计划</translation>
    </message>
    <message>
        <source>System Settings</source>
        <translation>系统设置</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Are you sure you want to exit the program ?</source>
        <translation>确定要退出程序吗？</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>%1 CPU %2%, SYSTEM CPU %3%</source>
        <translation>%1 CPU %2%，系统 CPU %3%</translation>
    </message>
    <message>
        <source>Insufficient disk space. Stopping recording and downloading.</source>
        <translation>磁盘空间不足，正在停止录像和下载。</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>注销</translation>
    </message>
    <message>
        <source>Modify Password</source>
        <translation>修改密码</translation>
    </message>
    <message>
        <source>Disable Auto Login</source>
        <translation>关闭自动登录</translation>
    </message>
    <message>
        <source>Enable Auto Login</source>
        <translation>开启自动登录</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Your login session has expired. Please sign in again.</source>
        <translation>登录已过期，请重新登录。</translation>
    </message>
    <message>
        <source>Modifying language requires restarting the application. Do you want to continue?</source>
        <translation>修改语言需要重启程序，是否继续？</translation>
    </message>
    <message>
        <source>Search service exception. Whether to enable broadcast search?</source>
        <translation>搜索服务异常，是否启用广播搜索？</translation>
    </message>
    <message>
        <source>Platform service exception !</source>
        <translation>平台服务异常！</translation>
    </message>
    <message>
        <source>Local service disconnected!</source>
        <translation>本地服务已断开！</translation>
    </message>
    <message>
        <source>Connect local service failed!</source>
        <translation>连接本地服务失败！</translation>
    </message>
</context>
<context>
    <name>FrmVideoWidget</name>
    <message>
        <source>DeviceOffline</source>
        <translation>设备离线</translation>
    </message>
    <message>
        <source>Stream Type</source>
        <translation>码流类型</translation>
    </message>
    <message>
        <source>Display Mode</source>
        <translation>显示模式</translation>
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
        <source>Custom Display</source>
        <translation>自定义显示</translation>
    </message>
    <message>
        <source>Paved Display</source>
        <translation>铺满显示</translation>
    </message>
    <message>
        <source>Stop Preview</source>
        <translation>停止预览</translation>
    </message>
    <message>
        <source>Stop All Preview</source>
        <translation>全部停止预览</translation>
    </message>
    <message>
        <source>Disable Digital Zoom</source>
        <translation>关闭电子放大</translation>
    </message>
    <message>
        <source>Start Record</source>
        <translation>开始录像</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>抓图</translation>
    </message>
    <message>
        <source>Turn On Intercom</source>
        <translation>开启对讲</translation>
    </message>
    <message>
        <source>Turn On Voice</source>
        <translation>开启声音</translation>
    </message>
    <message>
        <source>Synchronization Time</source>
        <translation>同步时间</translation>
    </message>
    <message>
        <source>Remote Configure</source>
        <translation>远程配置</translation>
    </message>
    <message>
        <source>Enable Digital Zoom</source>
        <translation>开启电子放大</translation>
    </message>
    <message>
        <source>Turn Off Intercom</source>
        <translation>关闭对讲</translation>
    </message>
    <message>
        <source>Turn Off Voice</source>
        <translation>关闭声音</translation>
    </message>
    <message>
        <source>Stop Record</source>
        <translation>停止录像</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The intercom and the voice cannot be turned on at the same time</source>
        <translation>对讲和声音不能同时开启</translation>
    </message>
    <message>
        <source>Please turn off the patrol first</source>
        <translation>请先关闭轮巡</translation>
    </message>
    <message>
        <source>The intercom device is busy</source>
        <translation>对讲设备忙</translation>
    </message>
    <message>
        <source>Turn on intercom fail</source>
        <translation>开启对讲失败</translation>
    </message>
</context>
<context>
    <name>FrmVod</name>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Please select device!</source>
        <translation>请选择设备！</translation>
    </message>
    <message>
        <source>DeviceOffline</source>
        <translation>设备离线</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>录像回放</translation>
    </message>
    <message>
        <source>Playback Finish</source>
        <translation>回放结束</translation>
    </message>
    <message>
        <source>ExceedConnLimit</source>
        <translation>超出连接数限制</translation>
    </message>
    <message>
        <source>Playback Fail</source>
        <translation>回放失败</translation>
    </message>
    <message>
        <source>Please Stop Recording To Pause</source>
        <translation>请先停止录像再暂停</translation>
    </message>
    <message>
        <source>Playback Record Only Supported 1X</source>
        <translation>回放录像仅支持 1 倍速</translation>
    </message>
    <message>
        <source>Press the key &apos;ESC&apos; to exit the full screen</source>
        <translation>按 ESC 键退出全屏</translation>
    </message>
    <message>
        <source>Location Not Supported For Videos.</source>
        <translation>该录像不支持定位。</translation>
    </message>
    <message>
        <source>Device List</source>
        <translation>设备列表</translation>
    </message>
</context>
<context>
    <name>FrmVodDownload</name>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Begin time</source>
        <translation>开始时间</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>结束时间</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>音频</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Please enter the valid time!</source>
        <translation>请输入有效的时间！</translation>
    </message>
    <message>
        <source>Record Download</source>
        <translation>录像下载</translation>
    </message>
    <message>
        <source>Download fail</source>
        <translation>下载失败</translation>
    </message>
    <message>
        <source>Download finish!</source>
        <translation>下载完成！</translation>
    </message>
    <message>
        <source>Download abort!</source>
        <translation>下载已中止！</translation>
    </message>
    <message>
        <source>ExceedConnLimit</source>
        <translation>超出连接数限制</translation>
    </message>
</context>
<context>
    <name>FrmVodVideo</name>
    <message>
        <source>Video</source>
        <translation>视频</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>抓图</translation>
    </message>
    <message>
        <source>Disable Digital Zoom</source>
        <translation>关闭电子放大</translation>
    </message>
    <message>
        <source>Enable Digital Zoom</source>
        <translation>开启电子放大</translation>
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
    <name>IPCUpgradeWorker</name>
    <message>
        <source>FirmUpRequest</source>
        <translation>请求固件升级</translation>
    </message>
    <message>
        <source>FirmUpRequestFail</source>
        <translation>请求固件升级失败</translation>
    </message>
    <message>
        <source>RequestUploadData</source>
        <translation>请求上传数据</translation>
    </message>
    <message>
        <source>StartUploadDataFail</source>
        <translation>开始上传数据失败</translation>
    </message>
    <message>
        <source>StartUploadData</source>
        <translation>开始上传数据</translation>
    </message>
    <message>
        <source>Uploading %1%</source>
        <translation>正在上传 %1%</translation>
    </message>
    <message>
        <source>UploadSuccess</source>
        <translation>上传成功</translation>
    </message>
    <message>
        <source>UploadFail</source>
        <translation>上传失败</translation>
    </message>
    <message>
        <source>VerifyDataFail</source>
        <translation>数据校验失败</translation>
    </message>
    <message>
        <source>RequestBurnData</source>
        <translation>请求烧录数据</translation>
    </message>
    <message>
        <source>BurnRequestFail</source>
        <translation>烧录请求失败</translation>
    </message>
    <message>
        <source>StartBurnData</source>
        <translation>开始烧录数据</translation>
    </message>
    <message>
        <source>BurnStep %1%</source>
        <translation>烧录进度 %1%</translation>
    </message>
    <message>
        <source>BurnFinish</source>
        <translation>烧录完成</translation>
    </message>
</context>
<context>
    <name>LicenceWindow</name>
    <message>
        <source>Open Source Software Licenses</source>
        <translation>开源软件许可</translation>
    </message>
    <message>
        <source>The licence texts cannot be read: %1</source>
        <translation>无法读取许可文本：%1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Download %1%</source>
        <translation>下载 %1%</translation>
    </message>
    <message>
        <source>FileInvalid</source>
        <translation>文件无效</translation>
    </message>
    <message>
        <source>Failed to connect to the server!</source>
        <translation>连接服务器失败！</translation>
    </message>
    <message>
        <source>There is no new firmware to upgrade!</source>
        <translation>没有可升级的新固件！</translation>
    </message>
    <message>
        <source>NoUpgradeVersion</source>
        <translation>无可升级版本</translation>
    </message>
    <message>
        <source>Download firmware failed!</source>
        <translation>下载固件失败！</translation>
    </message>
    <message>
        <source>DownloadFailed</source>
        <translation>下载失败</translation>
    </message>
    <message>
        <source>FileInvalid!</source>
        <translation>文件无效！</translation>
    </message>
    <message>
        <source>FileVersionInvalid</source>
        <translation>文件版本无效</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>默认组</translation>
    </message>
    <message>
        <source>Fullscreen</source>
        <translation>全屏</translation>
    </message>
    <message>
        <source>Paved Display</source>
        <translation>铺满显示</translation>
    </message>
    <message>
        <source>Custom Display</source>
        <translation>自定义显示</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>播放</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>抓图</translation>
    </message>
    <message>
        <source>Start Record</source>
        <translation>开始录像</translation>
    </message>
    <message>
        <source>Stop Record</source>
        <translation>停止录像</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>音量</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>静音</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Date Time</source>
        <translation>日期时间</translation>
    </message>
</context>
<context>
    <name>RecordTableModel</name>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Record State</source>
        <translation>录像状态</translation>
    </message>
    <message>
        <source>Connect State</source>
        <translation>连接状态</translation>
    </message>
    <message>
        <source>SN</source>
        <translation>序列号</translation>
    </message>
</context>
<context>
    <name>RecordTableView</name>
    <message>
        <source>Recording</source>
        <translation>录像中</translation>
    </message>
    <message>
        <source>NoRecording</source>
        <translation>未录像</translation>
    </message>
</context>
<context>
    <name>ScheduleEdit</name>
    <message>
        <source>Edit Time</source>
        <translation>编辑时间</translation>
    </message>
    <message>
        <source>Begin Time</source>
        <translation>开始时间</translation>
    </message>
    <message>
        <source>End Time</source>
        <translation>结束时间</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
</context>
<context>
    <name>SrchTableModel</name>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>Device Type</source>
        <translation>设备类型</translation>
    </message>
    <message>
        <source>Device Model</source>
        <translation>设备型号</translation>
    </message>
    <message>
        <source>SN</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>Cloud ID</source>
        <translation>云 ID</translation>
    </message>
    <message>
        <source>Software Version</source>
        <translation>软件版本</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>操作</translation>
    </message>
</context>
<context>
    <name>SrchTableView</name>
    <message>
        <source>Network</source>
        <translation>网络</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>The maximum number of added devices has been reached!</source>
        <translation>已达到可添加设备的最大数量！</translation>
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
