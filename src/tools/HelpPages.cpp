/*
 * Builds a help page's path in the product data folder and turns it into an encoded file URL with
 * the section as fragment.
 */
#include "tools/HelpPages.h"

#include <QUrl>

#include "common/FileHelpers.h"

namespace vl4::help {

std::string HelpPagePath(const std::string& page) {
    std::string folder;
    GetProductDataFolder("Veltrano 4", folder);
    // Drops a trailing slash, since the join below adds one.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/" + page;
}

std::string HelpPageUrl(const std::string& page, const std::string& section) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(HelpPagePath(page)));
    if (!section.empty()) url.setFragment(QString::fromStdString(section));
    return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace vl4::help
