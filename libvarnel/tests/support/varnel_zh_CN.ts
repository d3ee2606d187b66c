<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QUIMessageBox</name>
    <message>
        <source>OK</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Shutdown countdown %1 s</source>
        <translation>关闭倒计时%1秒</translation>
    </message>
</context>
<context>
    <name>QUISplash</name>
    <message>
        <source>Shut down countdown %1 s</source>
        <translation>关闭倒计时%1秒</translation>
    </message>
</context>
</TS>
