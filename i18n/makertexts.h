#pragma once

// The maker's own lines, as Vietnamese source texts (they are catalogue keys like every other text).
namespace i18n {
inline constexpr const char *kMakerTagline = "Phần mềm trình chiếu LED cho sân khấu chuyên nghiệp";
inline constexpr const char *kSupportAppeal =
    "Nếu Lumivane giúp ích cho buổi diễn của bạn,\nhãy ủng hộ Team KORVELLE để phần mềm tiếp tục phát triển.";
} // namespace i18n

namespace i18n {
// Where operators reach the maker; shown verbatim in the status bar.
inline constexpr const char *kMakerWeb = "korvelle.example";
inline constexpr const char *kMakerHotline = "+84 000 000 000";
// The footer of the splash card, verbatim.
inline constexpr const char *kMakerNotice = "© 2026 KORVELLE. All rights reserved.";
} // namespace i18n

namespace i18n {
// The support account shown by the support dialog, verbatim.
inline constexpr const char *kSupportBank = "KORVELLE";
inline constexpr const char *kSupportAccount = "0000 0000 0000";
} // namespace i18n
