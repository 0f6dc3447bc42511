#pragma once

#include <QString>

// Where the program sends its users for more than the manual: the maker's web site and the
// address for problems and suggestions. Whoever builds the program sets them, in this one
// place (`cmake -DIRT_HOMEPAGE_URL=https://... -DIRT_SUPPORT_URL=mailto:...`); unset, the
// program names none and the manual that ships with it stands for both.
namespace HelpAddresses {

// The web site as the build set it (http or https); empty when it set none or no web address.
QString HomePage();
// The address for problems and suggestions as the build set it (mailto, http or https); empty
// when it set none or none of those.
QString Support();

// Address as given when it is valid and of one of Schemes (letter case ignored), else empty.
QString Checked(const QString& Address, const QStringList& Schemes);

} // namespace HelpAddresses
