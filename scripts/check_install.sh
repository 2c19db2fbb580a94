#!/usr/bin/env bash
# The full install check, which changes the system and so is no CTest test: as root, builds the
# .deb, installs it with apt-get (with its dependencies), starts /usr/bin/talontrim as a desktop
# would (see scripts/check_package.sh) and removes the package again unless it was installed
# before. Run it on a machine or container you can spare:
#   sudo scripts/check_install.sh
exec "$(dirname "${BASH_SOURCE[0]}")/check_package.sh" install
