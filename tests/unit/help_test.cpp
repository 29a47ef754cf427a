#include <gtest/gtest.h>

#include <QtGlobal>
#include <string>
#include <vector>

#include "console.h"
#include "help.h"

namespace tavrin {
namespace {

std::vector<std::string> *capturedLines = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLines->push_back(message.toStdString());
}

// The debug messages of VNhelp, with the colour flag set as asked.
std::vector<std::string> helpOutput(bool colour)
{
    std::vector<std::string> lines;
    const bool saved = isAnsiColorSupport;
    isAnsiColorSupport = colour;
    capturedLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    VNhelp();
    qInstallMessageHandler(previous);
    capturedLines = nullptr;
    isAnsiColorSupport = saved;
    return lines;
}

const char kLine1Description[] =
    "扫描局域网内同网段IP地址从0~255的8060端口，显示所有可用的安装有Varnel短信中间件的WEB的服务器IP地址";

TEST(Help, ColouredLines)
{
    const std::vector<std::string> expected = {
        std::string("1.执行 \033[1mTavrin\033[0m  ") + kLine1Description,
        "2.执行 \033[1mTavrin help\033[0m  输出帮助信息",
        "3.执行 \033[1mTavrin [手机号1,手机号2,...,手机号n] [短信内容]\033[0m  默认使用本机IP和端口：127.0.0.1:8060发送短信",
        "4.执行 \033[1mTavrin [手机号1,手机号2,...,手机号n] [短信内容] Gateway_ID\033[0m  "
        "通过指定设备Gateway_ID发送短信，默认不指定设备",
        "5.执行 \033[1mTavrin -h [ip地址] -p [端口号] -m [密码] [手机号1,手机号2,...,手机号n] [短信内容]\033[0m  "
        "指定IP、端口、密码发送短信",
        // The reset escape stands between single spaces here, unlike lines 1 to 5.
        "6.执行 \033[1mTavrin -h [ip地址] -p [端口号] -m [密码] sms read [读取数量] Gateway_ID \033[0m 读取短信",
    };
    EXPECT_EQ(helpOutput(true), expected);
}

TEST(Help, PlainLines)
{
    const std::vector<std::string> expected = {
        std::string("1.执行 Tavrin  ") + kLine1Description,
        "2.执行 Tavrin help  输出帮助信息",
        "3.执行 Tavrin [手机号1,手机号2,...,手机号n] [短信内容]  默认使用本机IP和端口：127.0.0.1:8060发送短信",
        "4.执行 Tavrin [手机号1,手机号2,...,手机号n] [短信内容] Gateway_ID  通过指定设备Gateway_ID发送短信，默认不指定设备",
        "5.执行 Tavrin -h [ip地址] -p [端口号] -m [密码] [手机号1,手机号2,...,手机号n] [短信内容]  指定IP、端口、密码发送短信",
        "6.执行 Tavrin -h [ip地址] -p [端口号] -m [密码] sms read [读取数量] Gateway_ID  读取短信",
    };
    EXPECT_EQ(helpOutput(false), expected);
}

}  // namespace
}  // namespace tavrin
