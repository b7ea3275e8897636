#!/bin/sh
# Makes a throwaway certificate authority and a server certificate for 127.0.0.1/localhost
# (and any further IP addresses given) signed by it, for tests of zeph-master (never for real use).
#   scripts/make-test-certs.sh DIR [IP...]   ->  DIR/ca.pem DIR/ca.key DIR/server.pem DIR/server.key
set -eu
dir=${1:?usage: make-test-certs.sh DIR [IP...]}
shift
san="DNS:localhost,IP:127.0.0.1"
for ip in "$@"; do san="$san,IP:$ip"; done
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=zeph test CA" \
  -keyout ca.key -out ca.pem -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem 2>/dev/null
rm -f server.csr server.ext ca.srl
