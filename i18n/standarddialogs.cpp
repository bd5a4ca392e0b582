/*
 * Answers Qt's requests for dialog texts from two sources in turn: the translation file Qt has for
 * the language, then a fixed table that leads from Qt's class and English text to a Vietnamese
 * catalogue key. When there is an application object, applyLanguage calls setLanguage after
 * loading the catalogues, and that swaps only the first source. The table itself stays the same;
 * its results follow the language because each lookup goes through i18n::tr at the moment Qt asks.
 */
#include "i18n/standarddialogs.h"

#include "i18n/i18n.h"

#include <QHash>
#include <QLibraryInfo>

namespace i18n {
namespace {

// Qt's texts (by class and source text) that its dialogs show, and the Vietnamese source text that stands for
// each in the catalogues. Accelerator marks are left out: most interface languages do not write them.
const QHash<QString, const char *> &dialogTexts()
{
    // The class is part of the key, so a text used by two classes needs an entry under each, as
    // "Open" has for QFileDialog and QPlatformTheme. An ampersand belongs to the key too, hence
    // both "&Open" and "Open". Values keep the %1 and %2 of their source text, because these are
    // filled in after the translation.
    static const QHash<QString, const char *> table = {
        {QStringLiteral("QFileDialog|Look in:"), "Tìm trong:"},
        {QStringLiteral("QFileDialog|Back"), "Quay lại"},
        {QStringLiteral("QFileDialog|Go back"), "Quay lại"},
        {QStringLiteral("QFileDialog|Forward"), "Tiến tới"},
        {QStringLiteral("QFileDialog|Go forward"), "Tiến tới"},
        {QStringLiteral("QFileDialog|Parent Directory"), "Lên thư mục cha"},
        {QStringLiteral("QFileDialog|Go to the parent directory"), "Lên thư mục cha"},
        {QStringLiteral("QFileDialog|Create New Folder"), "Tạo thư mục mới"},
        {QStringLiteral("QFileDialog|Create a New Folder"), "Tạo thư mục mới"},
        {QStringLiteral("QFileDialog|&New Folder"), "Thư mục mới"},
        {QStringLiteral("QFileDialog|New Folder"), "Thư mục mới"},
        {QStringLiteral("QFileDialog|List View"), "Dạng danh sách"},
        {QStringLiteral("QFileDialog|Change to list view mode"), "Dạng danh sách"},
        {QStringLiteral("QFileDialog|Detail View"), "Dạng chi tiết"},
        {QStringLiteral("QFileDialog|Change to detail view mode"), "Dạng chi tiết"},
        {QStringLiteral("QFileDialog|Sidebar"), "Các vị trí"},
        {QStringLiteral("QFileDialog|List of places and bookmarks"), "Các vị trí"},
        {QStringLiteral("QFileDialog|Files"), "Danh sách tệp"},
        {QStringLiteral("QFileDialog|Files of type:"), "Loại tệp:"},
        {QStringLiteral("QFileDialog|File &name:"), "Tên tệp:"},
        {QStringLiteral("QFileDialog|&Open"), "Mở"},
        {QStringLiteral("QFileDialog|Open"), "Mở"},
        {QStringLiteral("QFileDialog|&Save"), "Lưu"},
        {QStringLiteral("QFileDialog|All Files (*)"), "Mọi tệp (*)"},
        {QStringLiteral("QFileDialog|&Rename"), "Đổi tên"},
        {QStringLiteral("QFileDialog|&Delete"), "Xóa"},
        {QStringLiteral("QFileDialog|Show &hidden files"), "Hiện tệp ẩn"},
        {QStringLiteral("QFileDialog|Are you sure you want to delete '%1'?"), "Bạn có chắc muốn xóa \"%1\" không?"},
        {QStringLiteral("QFileDialog|%1 already exists.\nDo you want to replace it?"),
         "%1 đã tồn tại.\nBạn có muốn thay thế không?"},
        {QStringLiteral("QFileDialog|%1\nFile not found.\nPlease verify the correct file name was given."),
         "%1\nKhông tìm thấy tệp.\nHãy kiểm tra lại tên tệp."},
        {QStringLiteral("QFileDialog|%1\nDirectory not found.\nPlease verify the correct directory name was given."),
         "%1\nKhông tìm thấy thư mục.\nHãy kiểm tra lại tên thư mục."},
        {QStringLiteral("QFileDialog|Recent Places"), "Nơi mở gần đây"},
        {QStringLiteral("QFileSystemModel|Name"), "Tên"},
        {QStringLiteral("QFileSystemModel|Size"), "Kích thước"},
        {QStringLiteral("QFileSystemModel|Type"), "Loại"},
        {QStringLiteral("QFileSystemModel|Date Modified"), "Ngày sửa đổi"},
        {QStringLiteral("QFileSystemModel|Computer"), "Máy tính"},
        {QStringLiteral("QAbstractFileIconProvider|Folder"), "Thư mục"},
        {QStringLiteral("QAbstractFileIconProvider|Drive"), "Ổ đĩa"},
        {QStringLiteral("QPlatformTheme|Open"), "Mở"},
        {QStringLiteral("QColorDialog|Select Color"), "Chọn màu"},
        {QStringLiteral("QColorDialog|Hu&e:"), "Tông màu:"},
        {QStringLiteral("QColorDialog|&Sat:"), "Độ bão hòa:"},
        {QStringLiteral("QColorDialog|&Val:"), "Độ sáng:"},
        {QStringLiteral("QColorDialog|&Red:"), "Đỏ:"},
        {QStringLiteral("QColorDialog|&Green:"), "Xanh lá:"},
        {QStringLiteral("QColorDialog|Bl&ue:"), "Xanh dương:"},
        {QStringLiteral("QColorDialog|A&lpha channel:"), "Kênh alpha:"},
        {QStringLiteral("QColorDialog|&HTML:"), "Mã HTML:"},
        {QStringLiteral("QColorDialog|&Basic colors"), "Màu cơ bản"},
        {QStringLiteral("QColorDialog|&Custom colors"), "Màu tự chọn"},
        {QStringLiteral("QColorDialog|&Add to Custom Colors"), "Thêm vào màu tự chọn"},
        {QStringLiteral("QColorDialog|&Pick Screen Color"), "Lấy màu trên màn hình"},
        {QStringLiteral("QColorDialog|Cursor at %1, %2\nPress ESC to cancel"), "Con trỏ ở %1, %2\nNhấn ESC để hủy"},
        {QStringLiteral("QMessageBox|Show Details..."), "Hiện chi tiết…"},
        {QStringLiteral("QMessageBox|Hide Details..."), "Ẩn chi tiết…"},
    };
    return table;
}

// The name Qt's translation files use for an interface language.
QString qtLocaleName(const QString &code)
{
    // Two codes need a region to name their file: "zh" becomes "zh_CN", so setLanguage asks for
    // qtbase_zh_CN.
    if (code == QLatin1String("zh"))
        return QStringLiteral("zh_CN");
    if (code == QLatin1String("pt"))
        return QStringLiteral("pt_BR");
    // The other codes go into the file name as they stand: "fr" gives qtbase_fr.
    return code;
}

} // namespace

bool StandardDialogs::setLanguage(const QString &code)
{
    // Loading replaces what was loaded; a failed load leaves the translator empty.
    return qt.load(QStringLiteral("qtbase_") + qtLocaleName(code), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString StandardDialogs::translate(const char *context, const char *sourceText, const char *disambiguation, int n) const
{
    if (!context || !sourceText)
        return QString();
    // Qt's own translation goes first and gets the disambiguation and the count as well, which the
    // table below does not use.
    if (!qt.isEmpty()) {
        const QString own = qt.translate(context, sourceText, disambiguation, n);
        // A loaded translation may lack this text; an empty answer then falls through to the table
        // instead of leaving a blank label.
        if (!own.isEmpty())
            return own;
    }
    // Both parts must match exactly: context "QColorDialog" with text "&Red:" makes the key
    // "QColorDialog|&Red:", which leads to "Đỏ:".
    const auto it =
        dialogTexts().constFind(QString::fromUtf8(context) + QLatin1Char('|') + QString::fromUtf8(sourceText));
    // A null string tells Qt that this translator has no answer, so it asks those installed
    // earlier and, failing them, shows the source text.
    if (it == dialogTexts().constEnd())
        return QString();
    // Where the catalogues have no entry for it, the Vietnamese text itself is returned.
    return i18n::tr(it.value());
}

} // namespace i18n
