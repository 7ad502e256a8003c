/*
 * Gathers the constants of the build configuration into one BuildValues and passes it, with the
 * untouched command line, to runCorvala, whose result becomes the exit code.
 */
#include "core/build_config.h"
#include "gui/shell/app_entry.h"

int main(int argc, char **argv)
{
    corvala::BuildValues values;
    values.proxyId = corvala::build::kProxyId;
    values.mainShopId = corvala::build::kMainShopId;
    values.programVersion = corvala::build::kProgramVersion;
    values.defaultMemberPassword = corvala::build::kDefaultMemberPassword;
    values.shopHost = corvala::build::kShopHost;
    values.upgradePublicKey = corvala::build::kUpgradePublicKey;
    return corvala::runCorvala(argc, argv, values);
}
