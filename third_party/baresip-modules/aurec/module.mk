#
# module.mk -- aurec, an audio player that records to a WAV file
#

MOD		:= aurec
$(MOD)_SRCS	+= aurec.c
$(MOD)_LFLAGS	+=

include mk/mod.mk
