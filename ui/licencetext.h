#pragma once

// The program's licence notice: the maker's terms, then the notice for the Qt libraries. Shown as written in every
// interface language.
inline constexpr const char *kLicenceNotice = R"(Lumivane by KORVELLE - Licence notice

Copyright (c) 2026 KORVELLE. All rights reserved.

This program is licensed, not sold. You may install it and use it to prepare
and play shows on the LED screens and LED controllers you operate, for
yourself or for your clients, on any number of your own computers.

You may not sell, rent or lend the program itself, remove or change its
notices, or present it as your own work. The program comes as it is,
without warranty of any kind; KORVELLE is not liable for any loss arising
from its use, including interrupted shows, lost projects or damaged
equipment, as far as the law allows. Always keep copies of your projects
and test a show on its real screens before it goes live.

Qt libraries: this program uses the Qt toolkit (The Qt Company Ltd. and
other contributors) under the GNU Lesser General Public License version 3
(LGPL v3). The Qt libraries are linked dynamically; you may replace them
with a modified version of your own. The licence text is available at
https://www.gnu.org/licenses/lgpl-3.0.html and the Qt source code at
https://download.qt.io/. Other third-party components keep their own
licences.

----------------------------------------------------------------------

Lumivane by KORVELLE - Thông báo bản quyền

Bản quyền (c) 2026 KORVELLE. Giữ toàn quyền.

Phần mềm này được cấp phép sử dụng, không phải bán đứt. Bạn được cài đặt
và dùng phần mềm để chuẩn bị và trình chiếu trên các màn LED và bộ điều
khiển LED mà bạn vận hành, cho mình hoặc cho khách hàng, trên bất kỳ máy
tính nào của bạn.

Không được bán, cho thuê hay cho mượn bản thân phần mềm, không được xóa
hoặc sửa các thông báo này, và không được nhận phần mềm là sản phẩm của
mình. Phần mềm được cung cấp nguyên trạng, không kèm bất kỳ bảo đảm nào;
trong phạm vi pháp luật cho phép, KORVELLE không chịu trách nhiệm về thiệt
hại phát sinh khi sử dụng, kể cả buổi diễn bị gián đoạn, mất dự án hay
hỏng thiết bị. Hãy luôn lưu bản sao dự án và chạy thử trên màn thật trước
khi phát chính thức.

Thư viện Qt: phần mềm dùng bộ công cụ Qt theo giấy phép GNU LGPL phiên
bản 3; thư viện Qt được liên kết động và có thể thay bằng bản do bạn sửa.)";
