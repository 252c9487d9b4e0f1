<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AirQuality</name>
    <message>
        <source>优</source>
        <translation>Good</translation>
    </message>
    <message>
        <source>良</source>
        <translation>Moderate</translation>
    </message>
    <message>
        <source>轻度污染</source>
        <translation>Lightly polluted</translation>
    </message>
    <message>
        <source>中度污染</source>
        <translation>Moderately polluted</translation>
    </message>
    <message>
        <source>重度污染</source>
        <translation>Heavily polluted</translation>
    </message>
    <message>
        <source>严重污染</source>
        <translation>Severely polluted</translation>
    </message>
</context>
<context>
    <name>ChangCity</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>当前：</source>
        <translation>Current:</translation>
    </message>
    <message>
        <source>遵义</source>
        <translation>Zunyi</translation>
    </message>
    <message>
        <source>城市：</source>
        <translation>City:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>更改城市</source>
        <translation>Change City</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>没有找到这个城市,请确定是否输入正确!</source>
        <translation>No such city was found. Please check what you typed.</translation>
    </message>
    <message>
        <source>已经切换到：%1</source>
        <translation>Switched to %1</translation>
    </message>
    <message>
        <source>无法保存设置：设置文件无法写入（%1）</source>
        <translation>The settings could not be saved: the settings file cannot be written (%1)</translation>
    </message>
    <message>
        <source>建议</source>
        <translation>Suggestions</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>刷新天气（面板未运行时先启动它）</source>
        <translation>Refresh the weather (starting the panel if it is not running)</translation>
    </message>
    <message>
        <source>打开更改城市的对话框（面板未运行时先启动它）</source>
        <translation>Open the change-city dialog (starting the panel if it is not running)</translation>
    </message>
    <message>
        <source>退出正在运行的面板</source>
        <translation>Quit the running panel</translation>
    </message>
    <message>
        <source>置顶的小面板：CPU 温度、网速和天气。面板已在运行时，动作交给它去做。</source>
        <translation>A small panel on top of the other windows: CPU temperature, network speed and the weather. While a panel is running, an action is handed to it.</translation>
    </message>
    <message>
        <source>面板不接受参数：%1</source>
        <translation>The panel takes no arguments: %1</translation>
    </message>
    <message>
        <source>一次只能给出一个动作：%1</source>
        <translation>Give one action at a time: %1</translation>
    </message>
</context>
<context>
    <name>OpenMeteoSource</name>
    <message>
        <source>Weather data by Open-Meteo.com (https://open-meteo.com/)
Air quality: Copernicus Atmosphere Monitoring Service (CAMS)</source>
        <translation>Weather data by Open-Meteo.com (https://open-meteo.com/)
Air quality: Copernicus Atmosphere Monitoring Service (CAMS)</translation>
    </message>
</context>
<context>
    <name>Temperature</name>
    <message>
        <source>CPU 温度 %1</source>
        <translation>CPU temperature %1</translation>
    </message>
</context>
<context>
    <name>Weather</name>
    <message>
        <source>大暴雨到特大暴雨 | 严重污染</source>
        <extracomment>Wider than any weather word with any air category, in any font: a longer word and category than the longest together (in English, &quot;Freezing snow showers | Moderately polluted&quot;).</extracomment>
        <translation>Freezing snow showers | Moderately polluted</translation>
    </message>
    <message>
        <source>加载中1</source>
        <translation>Loading 1</translation>
    </message>
    <message>
        <source>加载中2</source>
        <translation>Loading 2</translation>
    </message>
    <message>
        <source>&amp;刷新</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>&amp;更改城市</source>
        <translation>&amp;Change City</translation>
    </message>
</context>
<context>
    <name>WeatherCode</name>
    <message>
        <source>晴</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>多云</source>
        <translation>Cloudy</translation>
    </message>
    <message>
        <source>阴</source>
        <translation>Overcast</translation>
    </message>
    <message>
        <source>雾</source>
        <translation>Fog</translation>
    </message>
    <message>
        <source>小雨</source>
        <translation>Light rain</translation>
    </message>
    <message>
        <source>冻雨</source>
        <translation>Freezing rain</translation>
    </message>
    <message>
        <source>中雨</source>
        <translation>Rain</translation>
    </message>
    <message>
        <source>大雨</source>
        <translation>Heavy rain</translation>
    </message>
    <message>
        <source>小雪</source>
        <translation>Light snow</translation>
    </message>
    <message>
        <source>中雪</source>
        <translation>Snow</translation>
    </message>
    <message>
        <source>大雪</source>
        <translation>Heavy snow</translation>
    </message>
    <message>
        <source>阵雨</source>
        <translation>Showers</translation>
    </message>
    <message>
        <source>阵雪</source>
        <translation>Snow showers</translation>
    </message>
    <message>
        <source>雷阵雨</source>
        <translation>Thunderstorm</translation>
    </message>
    <message>
        <source>冰雹</source>
        <translation>Hail</translation>
    </message>
    <message>
        <source>浮尘</source>
        <translation>Dust</translation>
    </message>
</context>
<context>
    <name>Widget</name>
    <message>
        <source>Widget</source>
        <translation>Widget</translation>
    </message>
    <message>
        <source>0 KB/s</source>
        <translation>0 KB/s</translation>
    </message>
    <message>
        <source>&amp;刷新</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>登录时启动</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>&amp;退出</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>无法设置登录时启动：%1 无法写入</source>
        <translation>Could not start at login: %1 cannot be written</translation>
    </message>
    <message>
        <source>无法取消登录时启动：%1 无法删除</source>
        <translation>Could not stop starting at login: %1 cannot be removed</translation>
    </message>
    <message>
        <source>上传 %1</source>
        <translation>Upload %1</translation>
    </message>
    <message>
        <source>下载 %1</source>
        <translation>Download %1</translation>
    </message>
</context>
</TS>
