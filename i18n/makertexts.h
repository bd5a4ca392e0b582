#pragma once

// The maker's own lines, as Vietnamese source texts (they are catalogue keys like every other text).
namespace i18n {
inline constexpr const char *kMakerTagline = "Phần mềm trình chiếu LED cho sân khấu chuyên nghiệp";
inline constexpr const char *kSupportAppeal =
    "Nếu Lumivane giúp ích cho buổi diễn của bạn,\nhãy ủng hộ Team KORVELLE để phần mềm tiếp tục phát triển.";
} // namespace i18n
