"""The help path: "help" alone prints the banner and the six usage lines."""

import unittest

from harness import BANNER, COLOUR, TavrinTestCase, run_tavrin

BOLD, RESET = ("\033[1m", "\033[0m") if COLOUR else ("", "")

# The six lines as they reach standard error, in the form this build's colour
# setting selects.  Also what the scan's key prompt shows for "h".
HELP = "".join(line + "\n" for line in (
    "1.执行 " + BOLD + "Tavrin" + RESET + "  扫描局域网内同网段IP地址从0~255的8060端口，"
    "显示所有可用的安装有Varnel短信中间件的WEB的服务器IP地址",
    "2.执行 " + BOLD + "Tavrin help" + RESET + "  输出帮助信息",
    "3.执行 " + BOLD + "Tavrin [手机号1,手机号2,...,手机号n] [短信内容]" + RESET
    + "  默认使用本机IP和端口：127.0.0.1:8060发送短信",
    "4.执行 " + BOLD + "Tavrin [手机号1,手机号2,...,手机号n] [短信内容] Gateway_ID" + RESET
    + "  通过指定设备Gateway_ID发送短信，默认不指定设备",
    "5.执行 " + BOLD + "Tavrin -h [ip地址] -p [端口号] -m [密码] [手机号1,手机号2,...,手机号n] [短信内容]"
    + RESET + "  指定IP、端口、密码发送短信",
    # Coloured, the reset escape stands between single spaces, unlike in
    # lines 1 to 5; plain, the line shows two spaces as the others do.
    "6.执行 " + BOLD + "Tavrin -h [ip地址] -p [端口号] -m [密码] sms read [读取数量] Gateway_ID "
    + RESET + " 读取短信",
)).encode()


class HelpTest(TavrinTestCase):
    def test_help_alone_prints_the_banner_and_the_six_lines(self):
        result = run_tavrin(["help"], stdin=b"h")
        self.assertRun(result, stdout=b"", stderr=BANNER + HELP, returncode=0)


if __name__ == "__main__":
    unittest.main()
