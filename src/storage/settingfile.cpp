// SPDX-License-Identifier: MIT
#include "storage/settingfile.h"

#include "core/errors.h"
#include "storage/textfile.h"

namespace settingfile {

int readFlag()
{
    TextFile file;
    file.assign(fileName);
    file.reset();
    ioerror::check();
    try {
        const int flag = file.readInteger();
        file.readLine();
        ioerror::check(); // covers the integer and the rest of its line together
        file.close();
        ioerror::check();
        return flag;
    } catch (...) {
        // The rewrites that follow expect the file closed; a failed read must not keep it open.
        if (file.isOpen())
            file.close();
        ioerror::pending() = 0;
        throw;
    }
}

void writeFlag(bool ticked)
{
    TextFile file;
    file.assign(fileName);
    file.rewrite();
    ioerror::check();
    file.write(ticked ? "1\r\n" : "0\r\n");
    ioerror::check();
    file.close();
    ioerror::check();
}

} // namespace settingfile
