# Writes the setup file of the release: its "[Interface]" defaults (INTERFACE) and the
# record kinds of the shipped tables file (TABLES), as one file OUT.
file(READ ${INTERFACE} interface)
file(READ ${TABLES} tables)
string(REPLACE "\r\n" "\n" interface "${interface}")
string(REPLACE "\r\n" "\n" tables "${tables}")
set(text "; KorvanLodex setup configuration\n\n${interface}\n${tables}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
