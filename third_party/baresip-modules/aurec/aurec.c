/**
 * @file aurec.c  Audio player that records what it is given to a WAV file
 *
 * The device names the file:
 *
 \verbatim
  audio_player            aurec,C:\\calls\\heard.wav
 \endverbatim
 *
 * A player pulls a frame every packet time from its own thread, as a
 * sound card would, and appends it as 16-bit PCM. The file is truncated
 * when a player opens it, and the header's sizes are brought up to date
 * after every frame, so that the file is a whole WAV file at any moment,
 * even if the process is killed mid-call. Meant for tests of a build that
 * has no sound card to play on; a config that does not name it never
 * loads it.
 */
#include <pthread.h>
#include <stdio.h>
#include <re.h>
#include <rem.h>
#include <baresip.h>


struct auplay_st {
	const struct auplay *ap;  /* base class */

	FILE *f;
	pthread_t thread;
	volatile bool run;
	auplay_write_h *wh;
	void *arg;
	int16_t *sampv;
	size_t sampc;             /* samples a frame, all channels */
	uint32_t ptime;
	uint32_t srate;
	uint8_t ch;
	uint32_t bytes;           /* PCM bytes written so far */
};


static struct auplay *auplay;


static void put_le16(uint8_t *p, uint16_t v)
{
	p[0] = v & 0xff;
	p[1] = v >> 8;
}


static void put_le32(uint8_t *p, uint32_t v)
{
	put_le16(p, v & 0xffff);
	put_le16(p + 2, v >> 16);
}


/* The 44-byte header of a 16-bit PCM WAV file with 'bytes' of data. */
static int write_header(struct auplay_st *st)
{
	uint8_t h[44];

	memcpy(h, "RIFF", 4);
	put_le32(h + 4, 36 + st->bytes);
	memcpy(h + 8, "WAVEfmt ", 8);
	put_le32(h + 16, 16);
	put_le16(h + 20, 1);                       /* PCM */
	put_le16(h + 22, st->ch);
	put_le32(h + 24, st->srate);
	put_le32(h + 28, st->srate * st->ch * 2);  /* bytes a second */
	put_le16(h + 32, st->ch * 2);              /* bytes a frame */
	put_le16(h + 34, 16);
	memcpy(h + 36, "data", 4);
	put_le32(h + 40, st->bytes);

	if (fseek(st->f, 0, SEEK_SET))
		return errno;
	if (fwrite(h, sizeof(h), 1, st->f) != 1)
		return EIO;
	return fseek(st->f, 0, SEEK_END) ? errno : 0;
}


static void destructor(void *arg)
{
	struct auplay_st *st = arg;

	if (st->run) {
		st->run = false;
		pthread_join(st->thread, NULL);
	}

	if (st->f) {
		(void)write_header(st);
		fclose(st->f);
	}

	mem_deref(st->sampv);
}


static void *play_thread(void *arg)
{
	struct auplay_st *st = arg;
	uint64_t ts = tmr_jiffies();
	size_t n = st->sampc * sizeof(int16_t);

	while (st->run) {

		sys_msleep(4);

		if (ts > tmr_jiffies())
			continue;

		st->wh(st->sampv, st->sampc, st->arg);

		/* The file is little-endian, as are the machines this runs
		   on; a short write ends the recording, not the call. */
		if (st->f && fwrite(st->sampv, n, 1, st->f) == 1) {
			st->bytes += (uint32_t)n;
			if (write_header(st)) {
				fclose(st->f);
				st->f = NULL;
			}
		}

		ts += st->ptime;
	}

	return NULL;
}


static int alloc_handler(struct auplay_st **stp, const struct auplay *ap,
			 struct auplay_prm *prm, const char *device,
			 auplay_write_h *wh, void *arg)
{
	struct auplay_st *st;
	int err;

	if (!stp || !ap || !prm || !wh || !str_isset(device))
		return EINVAL;

	if (prm->fmt != AUFMT_S16LE) {
		warning("aurec: unsupported sample format (%s)\n",
			aufmt_name(prm->fmt));
		return ENOTSUP;
	}

	if (!prm->srate || !prm->ch || !prm->ptime)
		return EINVAL;

	st = mem_zalloc(sizeof(*st), destructor);
	if (!st)
		return ENOMEM;

	st->ap    = ap;
	st->wh    = wh;
	st->arg   = arg;
	st->srate = prm->srate;
	st->ch    = prm->ch;
	st->ptime = prm->ptime;
	st->sampc = prm->srate * prm->ch * prm->ptime / 1000;

	st->sampv = mem_zalloc(st->sampc * sizeof(int16_t), NULL);
	if (!st->sampv) {
		err = ENOMEM;
		goto out;
	}

	st->f = fopen(device, "wb");
	if (!st->f) {
		err = errno;
		warning("aurec: %s: %m\n", device, err);
		goto out;
	}

	err = write_header(st);
	if (err)
		goto out;

	info("aurec: recording %u Hz, %u channels to %s\n",
	     st->srate, st->ch, device);

	st->run = true;
	err = pthread_create(&st->thread, NULL, play_thread, st);
	if (err)
		st->run = false;

 out:
	if (err)
		mem_deref(st);
	else
		*stp = st;

	return err;
}


static int module_init(void)
{
	return auplay_register(&auplay, baresip_auplayl(),
			       "aurec", alloc_handler);
}


static int module_close(void)
{
	auplay = mem_deref(auplay);

	return 0;
}


EXPORT_SYM const struct mod_export DECL_EXPORTS(aurec) = {
	"aurec",
	"auplay",
	module_init,
	module_close
};
