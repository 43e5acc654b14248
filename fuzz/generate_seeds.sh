#!/bin/sh
# Writes the seeds too large to keep in the repository into OUT/<reader>/: inputs that once
# found a fault and inputs near each reader's size limit. Usage: fuzz/generate_seeds.sh OUT
set -eu
out="${1:?usage: generate_seeds.sh OUT}"
mkdir -p "$out/settings_file" "$out/ini_file" "$out/scenario" "$out/history_address"

# A settings file nested 30,000 levels deep (210 kB, within the size limit).
awk 'BEGIN {
    printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    for (i = 0; i < 30000; i++) printf "<a>"
    for (i = 0; i < 30000; i++) printf "</a>"
}' >"$out/settings_file/deep.xml"
# One just over the reader's size limit (256 KiB).
awk 'BEGIN {
    printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AT90PWM316_DataSet>\n"
    for (i = 0; i < 3700; i++)
        print "<EEPROMValue><ByteAddress>1</ByteAddress><Value>FE</Value></EEPROMValue>"
    print "</AT90PWM316_DataSet>"
}' >"$out/settings_file/large.xml"
# A root with 23,500 attributes (247 kB): its parse took seconds.
awk 'BEGIN {
    printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AT90PWM316_DataSet"
    for (i = 0; i < 23500; i++) printf " a%d=\"x\"", i
    print ">"
    print "<EEPROMValue><ByteAddress>1</ByteAddress><Value>FE</Value></EEPROMValue>"
    print "</AT90PWM316_DataSet>"
}' >"$out/settings_file/attributes.xml"
# 62,000 sibling elements (250 kB): the DOM built them slowly.
awk 'BEGIN {
    printf "<AT90PWM316_DataSet>"
    for (i = 0; i < 62000; i++) printf "<a/>"
    print "</AT90PWM316_DataSet>"
}' >"$out/settings_file/siblings.xml"

# An INI file near the fuzzer's 64 kB limit: long comments, many sections, keys and values.
awk 'BEGIN {
    print "; Kravix Tool"
    for (i = 0; i < 1000; i++) {
        printf "[Section%d]\nLanguage = Deutsch\nSound=%d\n; %s\n", i, i % 2, "comment comment comment"
    }
    print "[General]\nLanguage=English\nWebAddress=https://www.tarnel.example/"
}' | head -c 65000 >"$out/ini_file/large.ini"

# A scenario with a line of 60 kB of GTINs and a fault text as long.
awk 'BEGIN {
    printf "[Line]\nGTINs="
    for (i = 0; i < 2500; i++) printf "40123450%05d, ", i
    printf "\n[Faults]\nKX_SC_ReadGTIN=call2:-5:"
    for (i = 0; i < 1500; i++) printf "no GTIN "
    print ""
}' >"$out/scenario/large.ini"
# An address near the size the large runs take (4 kB), its parameters' values full of what libpq's
# grammar quotes.
awk 'BEGIN {
    printf "postgresql://kravix@db/history?application_name="
    for (i = 0; i < 400; i++) printf "a%%09%%27%%5C"
}' >"$out/history_address/long"
