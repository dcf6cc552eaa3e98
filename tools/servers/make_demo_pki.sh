#!/bin/sh
# Makes the demo services' throw-away PKI in OUT with the openssl command: a CA ("Bug Band Demo
# CA"), a server certificate for localhost and 127.0.0.1 ("server.pem", "server.key"), and the
# game's client key and certificate in one file ("client.pem", the packaged file the game sends)
# with the CA as "cacert.pem" (the packaged trust file). Nothing here is a real key: every build
# makes its own, valid for 825 days, none is kept in the source tree, and the CA's key is thrown
# away once the two certificates are signed.
#   make_demo_pki.sh OUT
set -eu
out="$1"
mkdir -p "$out"
cd "$out"
umask 077
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
# shellcheck disable=SC2086
openssl req -x509 $ec -keyout ca.key -out ca.pem -days 825 -subj '/CN=Bug Band Demo CA' \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > server.ext
# shellcheck disable=SC2086
openssl req $ec -keyout server.key -out server.csr -subj '/CN=localhost' 2>/dev/null
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 825 \
  -extfile server.ext 2>/dev/null
printf 'extendedKeyUsage=clientAuth\n' > client.ext
# shellcheck disable=SC2086
openssl req $ec -keyout client.key -out client.csr -subj '/CN=Bug Band Demo Player' 2>/dev/null
openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out client.crt -days 825 \
  -extfile client.ext 2>/dev/null
cat client.key client.crt > client.pem
cp ca.pem cacert.pem
rm -f server.csr client.csr server.ext client.ext ca.srl client.key client.crt ca.key
