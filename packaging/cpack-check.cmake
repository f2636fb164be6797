# Read by cpack before it packages: a Debian package must name its maintainer with an address that
# reaches someone (a build folder made before may still hold the old placeholder at localhost).
set(HANGYEOL_MAINTAINER_FORM "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
if(CPACK_GENERATOR STREQUAL "DEB"
   AND (NOT CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "${HANGYEOL_MAINTAINER_FORM}"
        OR CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "@localhost>$"))
    message(FATAL_ERROR "데비안 패키지의 관리자가 없습니다: 빌드 폴더에서 cmake -DHANGYEOL_MAINTAINER=\"이름 <주소>\" . 로 "
                        "정한 뒤 다시 cpack -G DEB 하세요 (지금 값: \"${CPACK_DEBIAN_PACKAGE_MAINTAINER}\").")
endif()
