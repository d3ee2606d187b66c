<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>OstrelTray</name>
    <message>
        <source>Test Crash</source>
        <translation>测试崩溃</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Start Local Server Fail!</source>
        <translation>启动本地服务失败！</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Alert</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>%1 already started!</source>
        <translation>%1 已经启动！</translation>
    </message>
</context>
</TS>
